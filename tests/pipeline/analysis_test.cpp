/*
 * Checks the analysis half of the pipeline: the down-mix of the channels, the transform of the
 * windowed frame and the band powers taken from its spectrum. Most cases drive single stages on a
 * fresh engine and read its inner state through Inside, so they must keep the order staging,
 * AnalyseFrame, ComputeBandPowers, each step using what the one before left. The last case runs
 * whole ansProcess calls on two engines and compares both band powers and output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fft/real_fft.h"
#include "pipeline/pipeline_support.h"
#include "test_support.h"

using namespace ans_test;

namespace {

// One channel with workers takes the plain down-mix path.
TEST(Analysis, DownMixOfOneChannelIsTheChannel) {
    auto engine = MakeEngine(160, 1, 16000, -20.0f, true);
    TestRandom noise(2);
    std::vector<float> in(160);
    for (float& x : in) x = noise.Uniform();
    StageAndMix(*engine, in.data());
    // The first block lands in the second half of a history of two blocks, hence the offset of
    // 160. Equality is exact because a single channel is scaled by 1.
    for (int i = 0; i < 160; ++i) EXPECT_EQ(Inside(engine).mixHistory()[160 + i], in[i]);
}

TEST(Analysis, DownMixOfIdenticalChannelsIsScaledBySqrtC) {
    for (int channels : {2, 3, 8}) {
        auto engine = MakeEngine(80, channels, 8000);
        TestRandom noise(3);
        std::vector<float> mono(80), in(80 * channels);
        for (int i = 0; i < 80; ++i) {
            mono[i] = noise.Uniform();
            for (int c = 0; c < channels; ++c) in[i * channels + c] = mono[i];
        }
        StageAndMix(*engine, in.data());
        // Equal channels add up to C times the sample and the mix scale is 1 / sqrt(C), so 8
        // channels give 8 / 2.828 = 2.828 times mono. Rounding in the sum and the scale calls for
        // a tolerance.
        for (int i = 0; i < 80; ++i) {
            EXPECT_NEAR(Inside(engine).mixHistory()[80 + i], std::sqrt(channels) * mono[i], 2e-6f);
        }
    }
}

// The first frame is zeros, the windowed block, then the zero padding: the
// analysis gives the bits of the plain transform of that frame.
TEST(Analysis, FirstFrameIsZerosThenTheWindowedBlock) {
    const int n = 100;
    auto engine = MakeEngine(n, 2, 48000);
    std::vector<float> in(2 * n, 0.5f);
    StageAndMix(*engine, in.data());
    engine->AnalyseFrame(-1);
    const int l = Inside(engine).fftSize();
    std::vector<float> frame(l, 0.0f), scratch(l);
    const float mix = (0.5f + 0.5f) * Inside(engine).mixScale();
    // With n = 100, samples 0 to 99 stay zero, 100 to 199 hold the window times the mix, and the
    // rest up to l is padding.
    for (int i = n; i < 2 * n; ++i) frame[i] = Inside(engine).window()[i] * mix;
    std::vector<Complex> want(l / 2 + 1);
    CRealFFT(10).Forward(frame.data(), want.data(), scratch.data());
    EXPECT_EQ(std::memcmp(want.data(), Inside(engine).mixSpectrum(), want.size() * sizeof(Complex)),
              0);
}

TEST(Analysis, BandPowersAreMeanBinPowersWithAFloor) {
    auto engine = MakeEngine(256, 1, 16000, -20.0f, true);  // N = L/2: no zero fill
    std::vector<float> silence(256, 0.0f), in(256);
    StageAndMix(*engine, silence.data());
    engine->AnalyseFrame(-1);
    engine->ComputeBandPowers();
    // Silence has zero power in every bin, so each band must show exactly the floor.
    for (int k = 0; k < Inside(engine).bandCount(); ++k)
        EXPECT_EQ(Inside(engine).bandPower()[k], 1e-9f);

    TestRandom noise(4);
    for (float& x : in) x = noise.Uniform();
    StageAndMix(*engine, in.data());
    engine->AnalyseFrame(-1);
    engine->ComputeBandPowers();
    const Complex* x = Inside(engine).mixSpectrum();
    // The first 34 bands hold one bin each, band k being bin k, so their mean is that bin's power
    // and can be compared exactly.
    for (int k = 0; k < 34; ++k)
        EXPECT_EQ(Inside(engine).bandPower()[k], x[k].re * x[k].re + x[k].im * x[k].im);
    const BandRange wide = Inside(engine).bandTable()[53];
    double sum = 0.0;
    for (int j = wide.first; j <= wide.last; ++j) sum += x[j].re * x[j].re + x[j].im * x[j].im;
    // Band 53 spans several bins. The reference sums in double, so the result may differ in the
    // last bits and the tolerance is relative to the power.
    EXPECT_NEAR(Inside(engine).bandPower()[53], sum / (wide.last - wide.first + 1),
                1e-5 * Inside(engine).bandPower()[53]);
}

// A single channel without workers takes its band powers from its own
// spectrum; with workers it forms the down-mix and transforms it. Both give
// the same bits, for blocks of -0, subnormals, ordinary values and values
// whose powers overflow.
TEST(Analysis, OneChannelGivesTheDownMixBandPowersBitForBit) {
    for (int rate : {8000, 16000, 48000}) {
        const int n = rate / 100;
        auto shortcut = MakeEngine(n, 1, rate);
        auto plain = MakeEngine(n, 1, rate, -20.0f, true);
        // Without these two checks both engines could take the same path and the comparison would
        // prove nothing.
        ASSERT_TRUE(Inside(shortcut).mixIsChannel());
        ASSERT_FALSE(Inside(plain).mixIsChannel());
        TestRandom noise(static_cast<uint32_t>(rate));
        std::vector<float> in(n), a(n), b(n);
        for (int call = 0; call < 48; ++call) {
            for (int i = 0; i < n; ++i) {
                const float x = noise.Uniform();
                // Each kind of input lasts four calls, so call 9 gives 9 / 4 = 2, the mix of -0
                // and ordinary values. The 48 calls go through the six kinds twice, which also
                // covers the changes from one kind to the next.
                switch ((call / 4) % 6) {
                    case 0:
                        in[i] = x < 0.0f ? -0.0f : 0.0f;
                        break;
                    case 1:
                        in[i] = x * 1e-39f;
                        break;
                    case 2:
                        in[i] = i % 3 == 0 ? -0.0f : 0.3f * x;
                        break;
                    case 3:
                        in[i] = x * 3e38f;
                        break;
                    case 4:
                        in[i] = x * 1e-20f;
                        break;
                    default:
                        in[i] = 0.5f * x;
                        break;
                }
            }
            ansProcess(shortcut.get(), in.data(), a.data());
            ansProcess(plain.get(), in.data(), b.data());
            ASSERT_EQ(std::memcmp(Inside(shortcut).bandPower(), Inside(plain).bandPower(),
                                  Inside(shortcut).bandCount() * sizeof(float)),
                      0)
                << rate << " Hz, call " << call;
            ASSERT_EQ(std::memcmp(a.data(), b.data(), n * sizeof(float)), 0)
                << rate << " Hz, call " << call;
        }
    }
}

}  // namespace
