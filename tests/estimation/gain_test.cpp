/*
 * Checks how band powers become band gains: an SNR built from the current and the previous frame,
 * noise likelihoods taken from that SNR, and a gain that blends a Wiener term with the depth
 * floor. Some tests send whole blocks through ansProcess; others plant state through Inside and
 * call a single step, so that the expected value can be worked out by hand. Planted state has to
 * be written after MakeEngine and before the step that reads it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estimation/estimation_support.h"
#include "test_support.h"

using namespace ans_test;

namespace {

TEST(Gain, FirstSilentFrameGivesTheFloorEverywhere) {
    auto engine = MakeEngine(480, 1, 48000, -30.0f);
    std::vector<float> silence(480, 0.0f), out(480);
    ansProcess(engine.get(), silence.data(), out.data());
    // The depth is an amplitude in dB, so -30 gives 10^(-30/20) = 0.0316.
    EXPECT_FLOAT_EQ(Inside(engine).gainFloor(), static_cast<float>(std::pow(10.0, -1.5)));
    for (int k = 0; k < Inside(engine).bandCount(); ++k) {
        EXPECT_EQ(Inside(engine).bandPower()[k], 1e-9f);
        EXPECT_EQ(Inside(engine).prioriSnr()[k], 0.001f);
        EXPECT_EQ(Inside(engine).bandNoiseLikelihood()[k], 1.0f);
        // With both likelihoods at exactly 1 the Wiener share is zero, so the gain has to equal
        // the floor to the bit.
        EXPECT_EQ(Inside(engine).bandGain()[k], Inside(engine).gainFloor());
    }
    EXPECT_EQ(Inside(engine).noiseLikelihood(), 1.0f);
}

TEST(Gain, FirstFrameOfPowerHundred) {
    auto engine = MakeEngine(480, 1, 48000, -20.0f);
    SetBandPower(*engine, 100.0f);
    engine->ComputeGains();
    // Power 100 over the initial noise of 1 is capped at 40, and the previous frame adds nothing
    // yet: 0.02 * (40 - 1) = 0.78.
    const double xi = 0.78;
    // Linear in dB, from 1 at -10 dB to 0 at +10 dB; 0.78 is -1.08 dB, so q = 0.554.
    const double q = 1.0 - (10.0 * std::log10(xi) + 10.0) / 20.0;
    // The per-band mapping runs from 1 at SNR 0.5 to 0 at 40, a ratio of 80, so qk = 0.899.
    const double qk = 1.0 - std::log10(xi / 0.5) / std::log10(80.0);
    EXPECT_NEAR(Inside(engine).noiseLikelihood(), q, 1e-6);
    for (int k = 0; k < Inside(engine).bandCount(); ++k) {
        EXPECT_FLOAT_EQ(Inside(engine).prioriSnr()[k], 0.78f);
        EXPECT_NEAR(Inside(engine).bandNoiseLikelihood()[k], qk, 1e-6);
        // The next frame's SNR is built on this stored power.
        EXPECT_EQ(Inside(engine).prevBandPower()[k], 100.0f);
    }
    const double floor = Inside(engine).gainFloor();
    // The floor's share is qk * q = 0.498, so the gain is 0.502 * 0.438 + 0.1 * 0.498 = 0.270.
    // Band 0 has the Wiener weight 1, hence the divisor xi + 1.
    EXPECT_NEAR(Inside(engine).bandGain()[0], (1.0 - qk * q) * xi / 1.78 + floor * qk * q, 1e-6);
}

TEST(Gain, SteadyPowerSinksTheGainsTowardsTheFloor) {
    auto engine = MakeEngine(480, 1, 48000, -20.0f);
    std::vector<float> first;
    for (int frame = 0; frame < 12; ++frame) {
        GainFrame(*engine, 100.0f);
        if (frame == 0)
            first.assign(Inside(engine).bandGain(),
                         Inside(engine).bandGain() + Inside(engine).bandCount());
    }
    for (int k = 0; k < Inside(engine).bandCount(); ++k) {
        EXPECT_LT(Inside(engine).bandGain()[k], first[k]);
        // The limit is 0.15, against 0.27 for band 0 in the first frame.
        EXPECT_LT(Inside(engine).bandGain()[k], 1.5f * Inside(engine).gainFloor());
    }
    EXPECT_GT(Inside(engine).noiseLikelihood(), 0.99f);
}

TEST(Gain, SnrCapsAndFloors) {
    auto engine = MakeEngine(160, 1, 16000);
    // Noise estimate 1 from set-up: a band far above it hits the caps.
    Inside(engine).prevBandPower()[3] = 1e6f;
    Inside(engine).bandPower()[3] = 1e6f;
    // A band below its noise: gamma is 1, xi comes from the previous term.
    Inside(engine).prevBandPower()[4] = 0.5f;
    // The previous term is old gain times old power over noise: 0.5 * 0.5 / 1 = 0.25.
    Inside(engine).bandGain()[4] = 0.5f;
    Inside(engine).bandPower()[4] = 0.2f;
    // No input at all: the lower cap.
    Inside(engine).prevBandPower()[5] = 1e-9f;
    Inside(engine).bandPower()[5] = 1e-9f;
    engine->EstimateSnr();
    // Both terms at their cap of 40: 0.98 * 40 + 0.02 * 39.
    EXPECT_FLOAT_EQ(Inside(engine).prioriSnr()[3], 39.98f);
    EXPECT_FLOAT_EQ(Inside(engine).prioriSnr()[4], 0.98f * 0.25f);
    EXPECT_EQ(Inside(engine).prioriSnr()[5], 0.001f);
}

TEST(Gain, RuleBlendsWienerAndFloor) {
    auto engine = MakeEngine(160, 1, 16000, -40.0f);
    const int bands = Inside(engine).bandCount();
    // Filled once for all cases, so the rule must leave the SNRs as they are.
    std::fill(Inside(engine).prioriSnr(), Inside(engine).prioriSnr() + bands, 1.0f);
    const float wiener = 0.5f;  // xi = 1 against the weight 1 of band 0
    struct Case {
        float depth, q, qk, expected;
    } cases[] = {
        {-40.0f, 1.0f, 1.0f, 0.01f},   // noise certain: exactly the floor
        {-40.0f, 0.0f, 1.0f, wiener},  // speech certain: the Wiener term alone
        {-40.0f, 1.0f, 0.0f, wiener},
        {-40.0f, 0.5f, 0.5f, (1.0f - 0.25f) * wiener + (0.01f * 0.5f) * 0.5f},
        {-3.0f, 0.0f, 1.0f, 0.70794576f},  // W below the floor is raised to it
    };
    for (const Case& c : cases) {
        ansSet(engine.get(), c.depth);
        Inside(engine).noiseLikelihood() = c.q;
        std::fill(Inside(engine).bandNoiseLikelihood(),
                  Inside(engine).bandNoiseLikelihood() + bands, c.qk);
        // Only the rule runs, because ComputeGains would replace the planted likelihoods. Halves
        // give 0.75 * 0.5 + 0.01 * 0.25 = 0.3775.
        engine->ApplyGainRule();
        EXPECT_FLOAT_EQ(Inside(engine).bandGain()[0], c.expected) << c.q << " " << c.qk;
        if (c.q * c.qk == 1.0f || c.depth == -3.0f) {
            EXPECT_EQ(Inside(engine).bandGain()[0], Inside(engine).gainFloor());
        }
    }
}

TEST(Gain, SetTakesEffectOnTheNextCallAndLeavesTheEstimator) {
    auto a = MakeEngine(160, 1, 16000, -20.0f);
    auto b = MakeEngine(160, 1, 16000, -20.0f);
    TestRandom noise(11);
    std::vector<float> in(160), outA(160), outB(160);
    for (int call = 0; call < 60; ++call) {
        // Set before call 30 is processed, so the outputs must agree up to call 29.
        if (call == 30) ansSet(b.get(), -60.0f);
        for (float& x : in) x = 0.1f * noise.Uniform();
        ansProcess(a.get(), in.data(), outA.data());
        ansProcess(b.get(), in.data(), outB.data());
        const int bands = Inside(a).bandCount();
        for (int k = 0; k < bands; ++k) {
            // Compared exactly after the depths part too: the noise estimate must not depend on
            // the depth.
            ASSERT_EQ(Inside(a).noisePower()[k], Inside(b).noisePower()[k]);
            ASSERT_GE(Inside(b).bandGain()[k], Inside(b).gainFloor());
        }
        if (call < 30) {
            ASSERT_TRUE(BitEqual(outA, outB));
        }
    }
    EXPECT_FLOAT_EQ(Inside(b).gainFloor(), 0.001f);
    // Floors of 0.1 and 0.001 differ by 10000 in energy, so a factor of 100 leaves room for gains
    // above the floor.
    EXPECT_LT(Energy(outB.data(), 160), 0.01 * Energy(outA.data(), 160));
}

}  // namespace
