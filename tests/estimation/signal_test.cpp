#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "test_support.h"

using namespace ans_test;

namespace {

std::vector<float> Stationary(bool pink, int samples, int channels, uint32_t seed, float level) {
    std::vector<float> signal(static_cast<std::size_t>(samples) * channels);
    TestRandom white(seed);
    PinkNoise pinkNoise(seed);
    for (float& x : signal) x = level * (pink ? pinkNoise.Next() : white.Uniform());
    return signal;
}

double LastSecondDb(const std::vector<float>& in, const std::vector<float>& out, int rate,
                    int channels) {
    const std::size_t span = static_cast<std::size_t>(rate) * channels;
    const std::size_t from = in.size() - span;
    return 10.0 * std::log10(Energy(out.data() + from, span) / Energy(in.data() + from, span));
}

TEST(Suppression, StationaryNoiseComesDownByTheDepth) {
    for (int rate : {16000, 48000}) {
        const int n = rate / 100;
        for (bool pink : {false, true}) {
            for (float depth : {-10.0f, -30.0f, -60.0f}) {
                const std::vector<float> in = Stationary(pink, 4 * rate, 1, 21, 0.1f);
                auto engine = MakeEngine(n, 1, rate, depth);
                const double db = LastSecondDb(in, RunStream(engine.get(), in, n, 1), rate, 1);
                // At -60 dB the rare frames in which a low band of pink noise
                // rises above its estimate show; shallower depths are exact.
                EXPECT_NEAR(db, depth, depth < -50.0f ? 5.0 : 1.0)
                    << rate << " Hz, " << (pink ? "pink" : "white");
            }
        }
    }
}

TEST(Suppression, EveryChannelGetsTheSameGains) {
    const int rate = 16000, n = 160, channels = 4;
    PinkNoise noise(5);
    TestRandom bursts(6);
    std::vector<float> in(static_cast<std::size_t>(3 * rate) * channels);
    for (std::size_t i = 0; i < in.size(); i += channels) {
        const std::size_t t = i / channels;
        const float tone = (t / 4000) % 2 ? 0.5f * std::sin(0.05f * t) : 0.0f;
        const float x = 0.05f * noise.Next() + tone + 0.01f * bursts.Uniform();
        in[i] = x;             // channel 0
        in[i + 1] = x;         // channel 1: identical to channel 0
        in[i + 2] = 0.0f;      // channel 2: digital silence
        in[i + 3] = 0.5f * x;  // channel 3: 6 dB below channel 0
    }
    auto engine = MakeEngine(n, channels, rate, -30.0f);
    const std::vector<float> out = RunStream(engine.get(), in, n, channels);
    for (std::size_t i = 0; i < out.size(); i += channels) {
        ASSERT_EQ(out[i], out[i + 1]) << i;
        ASSERT_EQ(out[i + 2], 0.0f) << i;
        ASSERT_EQ(out[i + 3], 0.5f * out[i]) << i;
    }
}

// The largest float below 2^64, the bound from which samples count as silence.
const float kBelowBound = std::nextafter(0x1p64f, 0.0f);

// Any bit pattern, as from /dev/urandom read as floats.
void FillWithRandomBits(float* block, int count, uint32_t seed) {
    ans_test::TestRandom random(seed);
    for (int i = 0; i < count; ++i) {
        const uint32_t state = random.Next();
        const uint32_t bits = state ^ (state >> 13) * 2654435761u;
        std::memcpy(block + i, &bits, sizeof bits);
    }
}

// Bad input injected at block 100 of stationary noise: the output stays
// finite, and after a few seconds its level is back to that of an engine
// that never saw the bad block.
TEST(NonFinite, BadSamplesDoNotKillTheStream) {
    const int rate = 16000, n = 160, channels = 3, blocks = 700;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(float* block)> spoil;
    } cases[] = {
        {"single NaN", [=](float* b) { b[7] = nan; }},
        {"+Inf burst", [=](float* b) { std::fill(b + 30, b + 90, inf); }},
        {"-Inf block", [=](float* b) { std::fill(b, b + n * channels, -inf); }},
        {"NaN in one channel",
         [=](float* b) {
             for (int i = 0; i < n; ++i) b[i * channels + 1] = nan;
         }},
        {"huge finite", [=](float* b) { std::fill(b, b + n * channels, 1e30f); }},
        {"huge finite, alternating",
         [=](float* b) {
             for (int i = 0; i < n * channels; ++i) b[i] = (i % 2) ? 1e30f : -1e30f;
         }},
        {"one sample of 3e38", [=](float* b) { b[7] = 3e38f; }},
        {"just below 2^64, alternating",
         [=](float* b) {
             for (int i = 0; i < n * channels; ++i) b[i] = (i % 2) ? kBelowBound : -kBelowBound;
         }},
        {"random bits", [=](float* b) { FillWithRandomBits(b, n * channels, 3); }},
    };
    const std::vector<float> clean = Stationary(true, blocks * n, channels, 33, 0.1f);
    auto reference = MakeEngine(n, channels, rate, -30.0f);
    const std::vector<float> expected = RunStream(reference.get(), clean, n, channels);
    for (const Case& c : cases) {
        std::vector<float> in = clean;
        c.spoil(in.data() + 100 * n * channels);
        auto engine = MakeEngine(n, channels, rate, -30.0f);
        const std::vector<float> out = RunStream(engine.get(), in, n, channels);
        EXPECT_TRUE(AllFinite(out)) << c.name;
        const std::size_t span = static_cast<std::size_t>(rate) * channels;
        const std::size_t from = out.size() - span;
        const double db = 10.0 * std::log10(Energy(out.data() + from, span) /
                                            Energy(expected.data() + from, span));
        EXPECT_NEAR(db, 0.0, 1.0) << c.name;
    }
}

// NaN, infinities and finite samples of magnitude 2^64 or more are silence:
// the output is that of the stream with zeros in their place, bit for bit,
// with and without workers. The largest float below the bound is not.
TEST(NonFinite, SamplesFromTheBoundOnAreSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float max = std::numeric_limits<float>::max();
    struct Config {
        int rate, n, channels;
        bool workers;
    } configs[] = {{16000, 160, 3, false}, {48000, 480, 2, true}, {44100, 441, 1, false}};
    for (const Config& k : configs) {
        const std::size_t block = static_cast<std::size_t>(k.n) * k.channels;
        const std::vector<float> clean = Stationary(false, 60 * k.n, k.channels, 8, 0.1f);
        // A lone sample, a run within one channel and a whole block.
        auto place = [&](std::vector<float>& signal, float x) {
            signal[20 * block + 5] = x;
            for (std::size_t i = 0; i < 50; ++i) signal[30 * block + i * k.channels] = x;
            std::fill(signal.begin() + 40 * block, signal.begin() + 41 * block, x);
        };
        for (float bad : {0x1p64f, -0x1p64f, 3e38f, -max, inf, -inf, nan, kBelowBound}) {
            std::vector<float> in = clean;
            std::vector<float> zeroed = clean;
            place(in, bad);
            place(zeroed, 0.0f);
            auto engine = MakeEngine(k.n, k.channels, k.rate, -30.0f, k.workers);
            auto silenced = MakeEngine(k.n, k.channels, k.rate, -30.0f, k.workers);
            const std::vector<float> out = RunStream(engine.get(), in, k.n, k.channels);
            const std::vector<float> quiet = RunStream(silenced.get(), zeroed, k.n, k.channels);
            EXPECT_TRUE(AllFinite(out)) << bad << " at " << k.rate;
            EXPECT_EQ(BitEqual(out, quiet), bad != kBelowBound) << bad << " at " << k.rate;
        }
    }
}

// A stream of arbitrary bits, and the worst case just below the bound (full
// scale on every channel, random signs), never yields a non-finite sample.
TEST(NonFinite, OutputIsFiniteForAnyBits) {
    struct Config {
        int rate, n, channels;
        bool workers;
    } configs[] = {{8000, 80, 1, false},   {16000, 160, 2, true}, {48000, 480, 8, true},
                   {96000, 512, 2, false}, {44100, 1, 1, false},  {48000, 64, 300, false}};
    for (const Config& k : configs) {
        const std::size_t block = static_cast<std::size_t>(k.n) * k.channels;
        for (bool atBound : {false, true}) {
            std::vector<float> in(40 * block);
            FillWithRandomBits(in.data(), static_cast<int>(in.size()), 11);
            if (atBound) {
                for (float& x : in) x = std::signbit(x) ? -kBelowBound : kBelowBound;
            }
            auto engine = MakeEngine(k.n, k.channels, k.rate, -20.0f, k.workers);
            const std::vector<float> out = RunStream(engine.get(), in, k.n, k.channels);
            EXPECT_TRUE(AllFinite(out)) << k.rate << " Hz, " << k.n << " x " << k.channels
                                        << (atBound ? ", at the bound" : ", random bits");
        }
    }
}

}  // namespace
