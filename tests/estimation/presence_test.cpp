/*
 * Checks the quantities that tell noise from speech: the spectral flatness over the statistics
 * bands, and the global and per-band noise likelihoods mapped from the SNR. Most tests write
 * powers or SNRs straight into the engine and call one estimation step, then compare with a closed
 * formula or, for the per-band mapping, with the bits of a plain float version. The single steps
 * do not move the frame count, so a test that needs a later frame sets it by hand or goes through
 * GainFrame. This matters because the first frame is treated differently from those that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "common/float_math.h"
#include "estimation/estimation_support.h"
#include "test_support.h"

using namespace ans_test;

namespace {

// 48 kHz: statistics bands 10..49, forty of them.
void SetStatBands(CNoiseSuppressor& engine, const std::vector<float>& powers) {
    // A wrong size would make the copy below miss bands or run past them. The assertion leaves
    // only this helper, so the calling test still goes on after a failure.
    ASSERT_EQ(static_cast<int>(powers.size()),
              Inside(engine).statBandEnd() - Inside(engine).statBandBegin());
    std::copy(powers.begin(), powers.end(),
              Inside(engine).bandPower() + Inside(engine).statBandBegin());
}

TEST(Flatness, GeometricOverArithmeticMean) {
    struct Case {
        const char* name;
        std::vector<float> powers;
        double expected;
        double tolerance;
    };
    std::vector<float> halves(40, 1.0f), oneSilent(40, 1.0f);
    // Twenty ones and twenty hundreds: the geometric mean is sqrt(1 * 100) = 10 and the arithmetic
    // mean 50.5, a flatness of 0.198.
    std::fill(halves.begin() + 20, halves.end(), 100.0f);
    // One band near zero pulls the geometric mean down to 10^(-9/40) = 0.596 while the arithmetic
    // mean stays near 0.975, so the flatness is 0.611.
    oneSilent[17] = 1e-9f;
    const Case cases[] = {
        {"equal", std::vector<float>(40, 3.0f), 1.0, 1e-6},
        {"halves", halves, 10.0 / 50.5, 1e-6},
        {"one silent band", oneSilent, std::pow(10.0, -9.0 / 40.0) / (39.0 / 40.0), 1e-6},
        {"digital silence", std::vector<float>(40, 1e-9f), 1.0, 1e-4},
    };
    for (const Case& c : cases) {
        // A new engine per case keeps each one on its first frame, where the flatness is stored
        // without smoothing.
        auto engine = MakeEngine(480, 1, 48000);
        SetStatBands(*engine, c.powers);
        engine->UpdateFlatness();
        EXPECT_NEAR(Inside(engine).flatness(), c.expected, c.tolerance) << c.name;
    }
}

TEST(Flatness, SmoothedAfterTheFirstFrame) {
    auto engine = MakeEngine(480, 1, 48000);
    Inside(engine).flatness() = 0.123f;  // the first frame ignores what was there
    SetStatBands(*engine, std::vector<float>(40, 2.0f));
    engine->UpdateFlatness();
    EXPECT_NEAR(Inside(engine).flatness(), 1.0f, 1e-6f);
    std::vector<float> halves(40, 1.0f);
    std::fill(halves.begin() + 20, halves.end(), 100.0f);
    SetStatBands(*engine, halves);
    // Without this the step would take the call for a first frame again and drop the old value.
    Inside(engine).frameCount() = 1;
    engine->UpdateFlatness();
    // Old and new values weigh the same: 0.5 * (1 + 0.198) = 0.599.
    EXPECT_NEAR(Inside(engine).flatness(), 0.5 * (1.0 + 10.0 / 50.5), 1e-6);
}

TEST(Presence, GlobalAndPerBandMappings) {
    struct Case {
        float xi;
        double q, qk;
    } cases[] = {
        {0.001f, 1.0, 1.0},
        {0.1f, 1.0, 1.0},
        {0.3f, 1.0 - (10.0 * std::log10(0.3) + 10.0) / 20.0, 1.0},
        {0.5f, 1.0 - (10.0 * std::log10(0.5) + 10.0) / 20.0, 1.0},
        {1.0f, 0.5, 1.0 - std::log10(2.0) / std::log10(80.0)},
        {10.0f, 0.0, 1.0 - std::log10(20.0) / std::log10(80.0)},
        {40.0f, 0.0, 0.0},
    };
    // The two mappings saturate at different SNRs, the global one at 0.1 and 10, the per-band one
    // at 0.5 and 40. So 0.3 already lowers q to 0.761 while qk stays 1, and 10 brings q to 0 while
    // qk is still 0.316.
    for (const Case& c : cases) {
        auto engine = MakeEngine(160, 1, 16000);
        SetBandPower(*engine, 1.0f);
        std::fill(Inside(engine).prioriSnr(),
                  Inside(engine).prioriSnr() + Inside(engine).bandCount(), c.xi);
        engine->EstimateNoisePresence();
        // Bands of equal SNR have that SNR as their mean, so q can be predicted from xi alone.
        EXPECT_NEAR(Inside(engine).meanPrioriSnr(), c.xi, 1e-6 * c.xi);
        EXPECT_NEAR(Inside(engine).noiseLikelihood(), c.q, 2e-6) << c.xi;
        for (int k = 0; k < Inside(engine).bandCount(); ++k) {
            ASSERT_NEAR(Inside(engine).bandNoiseLikelihood()[k], c.qk, 2e-6) << c.xi;
        }
        if (c.xi == 40.0f) {
            EXPECT_EQ(Inside(engine).bandNoiseLikelihood()[0], 0.0f);
        }
    }
}

// Each band's presence has the bits of the plain mapping of its own SNR,
// with SNRs of sure noise, around its bound and past it, and NaN, mixed
// over the bands so that the bands whose log is computed lie between the
// others.
TEST(Presence, EveryBandIsThePlainMappingOfItsSnr) {
    // The bounds are worked out in double and rounded once to float, -3.01 dB and 16.02 dB;
    // another rounding could change the last bit of the result.
    const float low = static_cast<float>(10.0 * std::log10(0.5));
    const float high = static_cast<float>(10.0 * std::log10(40.0));
    const float values[] = {0.001f,
                            0.3f,
                            std::nextafter(0.49f, 0.0f),
                            0.49f,
                            std::nextafter(0.49f, 1.0f),
                            std::nextafter(0.5f, 0.0f),
                            0.5f,
                            std::nextafter(0.5f, 1.0f),
                            0.505f,
                            0.6f,
                            1.0f,
                            40.0f,
                            0.0f,
                            -0.0f,
                            -0.25f,
                            1e-40f,
                            std::nanf("")};
    const int valueCount = static_cast<int>(std::size(values));
    for (int rate : {8000, 16000, 48000}) {
        auto engine = MakeEngine(rate / 100, 1, rate);
        const int bands = Inside(engine).bandCount();
        for (int shift = 0; shift < valueCount; ++shift) {
            SetBandPower(*engine, 1.0f);
            // 7 and the 17 values share no factor, so 17 neighbouring bands hold every value once,
            // and the shifts bring each value to each band. At shift 0, bands 0, 1 and 2 take
            // entries 0, 7 and 14.
            for (int k = 0; k < bands; ++k)
                Inside(engine).prioriSnr()[k] = values[(k * 7 + shift) % valueCount];
            engine->EstimateNoisePresence();
            for (int k = 0; k < bands; ++k) {
                // Zero of either sign gives minus infinity, which the lower bound turns into a
                // likelihood of 1. A negative SNR gives NaN.
                float x = 10.0f * Log10(Inside(engine).prioriSnr()[k]);
                if (x > high) x = high;
                // Both comparisons are false for NaN, so it passes through to the result; writing
                // them as min and max could replace it with a bound.
                if (x < low) x = low;
                const float want = 1.0f - (x - low) / (high - low);
                const float got = Inside(engine).bandNoiseLikelihood()[k];
                // Comparing bytes lets NaN match NaN, which ASSERT_EQ on the floats would reject,
                // and tells apart zeros of different sign.
                ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                    << rate << " Hz, band " << k << ", SNR " << Inside(engine).prioriSnr()[k];
            }
        }
    }
}

TEST(Presence, AdaptFlagAndParitySequence) {
    auto engine = MakeEngine(80, 1, 8000);
    // Pairs of adapt flag and parity count after each frame: adaptation is off in the first frame
    // and on afterwards, while the parity alternates 1, 0, 1, 0, 1.
    const int expected[][2] = {{0, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}};
    for (const auto& e : expected) {
        // GainFrame raises the frame count after the computation, so the first pass still sees the
        // initial count.
        GainFrame(*engine, 5.0f);
        EXPECT_EQ(Inside(engine).adaptNoise(), e[0]);
        EXPECT_EQ(Inside(engine).parityCount(), e[1]);
    }
}

}  // namespace
