/*
 * Pins the arithmetic of the engine's noise tracker in its default mode by comparing smoothed
 * power and noise estimate with values worked out by hand. Both start at 1 in each band;
 * TrackNoise first smooths the band powers and then moves the noise estimate towards the result,
 * by a rule that depends on the frame count. Some tests advance whole frames with GainFrame,
 * others write the inputs through Inside(engine) and call TrackNoise alone, so such a test must
 * also set the frame count, flatness and adaptNoise it relies on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estimation/estimation_support.h"
#include "test_support.h"

using namespace ans_test;

namespace {

TEST(Tracker, InitialPhaseFollowsTheSmoothedPower) {
    auto engine = MakeEngine(480, 1, 48000);  // 20 initial frames
    for (int n = 1; n <= 12; ++n) {
        GainFrame(*engine, 100.0f);
        // Equal powers make smoothing a plain average with the previous value, so the distance to
        // 100 halves per frame from its initial 99: 50.5, 75.25, 87.625 and so on.
        const double expected = 100.0 - 99.0 * std::pow(2.0, -n);
        for (int k = 0; k < Inside(engine).bandCount(); ++k) {
            ASSERT_NEAR(Inside(engine).smoothPower()[k], expected, 1e-4) << "frame " << n;
            ASSERT_EQ(Inside(engine).noisePower()[k], Inside(engine).smoothPower()[k]);
        }
    }
}

TEST(Tracker, SmoothingAcrossNeighbouringBands) {
    for (int j : {0, 17, 59}) {
        auto engine = MakeEngine(480, 1, 48000);
        SetBandPower(*engine, 1e-9f);
        Inside(engine).bandPower()[j] = 100.0f;
        engine->TrackNoise();
        const int last = Inside(engine).bandCount() - 1;
        for (int k = 0; k <= last; ++k) {
            // Half of the initial 1 remains everywhere. A peak of 100 adds 100/2 in an end band,
            // which has no neighbour share, 100/4 in an inner band and 100/8 in an inner
            // neighbour. The 1e-9 elsewhere is lost in float rounding, so exact comparison holds.
            float expected = 0.5f;
            if (k == j) expected = (j == 0 || j == last) ? 50.5f : 25.5f;
            if (k == j - 1 || k == j + 1) expected = 13.0f;
            EXPECT_EQ(Inside(engine).smoothPower()[k], expected) << "peak " << j << " band " << k;
        }
    }
}

TEST(Tracker, SilenceHalvesDownToTheFloor) {
    auto engine = MakeEngine(80, 1, 8000);  // 20 initial frames
    for (int n = 1; n <= 20; ++n) {
        GainFrame(*engine, 1e-9f);
        const float s = Inside(engine).smoothPower()[5];
        // The input adds less than 1e-9 in total to the halved start value, which the tolerance
        // covers.
        EXPECT_NEAR(s, std::pow(0.5, n), 1e-9);
        EXPECT_EQ(Inside(engine).noisePower()[5], s < 1e-7f ? 1e-7f : s);
    }
}

TEST(Tracker, InitialPhaseEndsAfterInitFrames) {
    auto engine = MakeEngine(160, 1, 16000);
    ASSERT_EQ(Inside(engine).initFrames(), 20);
    for (int n = 0; n < 20; ++n) GainFrame(*engine, 100.0f);
    EXPECT_EQ(Inside(engine).noisePower()[7], Inside(engine).smoothPower()[7]);
    // Frame 20 applies the flatness rule: equal powers are flat, so the
    // estimate jumps to the smoothed power all the same; a peaky frame leaves
    // it in place.
    SetBandPower(*engine, 1e-9f);
    for (int k = 0; k < Inside(engine).bandCount(); k += 6) Inside(engine).bandPower()[k] = 1e6f;
    const float before = Inside(engine).noisePower()[6];
    // With flatness 0 the estimate may not rise, although smoothing lifts band 6 to roughly
    // 250000.
    Inside(engine).flatness() = 0.0f;
    Inside(engine).frameCount() = 20;
    Inside(engine).adaptNoise() = 1;
    engine->TrackNoise();
    EXPECT_GT(Inside(engine).smoothPower()[6], before);
    EXPECT_EQ(Inside(engine).noisePower()[6], before);
}

TEST(Tracker, FlatnessRuleRates) {
    struct Case {
        float flatness, smooth, noise, expected;
    } cases[] = {
        {0.05f, 10.0f, 5.0f, 5.0f},  // peaky: no rise
        {0.1f, 10.0f, 5.0f, 5.0f},
        {0.2f, 10.0f, 5.0f, 7.5f},   // c about 0.5
        {0.3f, 10.0f, 5.0f, 10.0f},  // c = 1: jumps
        {0.9f, 10.0f, 5.0f, 10.0f},
        {0.05f, 10.0f, 20.0f, 10.0f},  // falls at once whatever the flatness
        {0.05f, 1e-8f, 20.0f, 1e-7f},  // floored
    };
    for (const Case& c : cases) {
        auto engine = MakeEngine(480, 1, 48000);
        Inside(engine).frameCount() = Inside(engine).initFrames();
        Inside(engine).adaptNoise() = 1;
        Inside(engine).flatness() = c.flatness;
        // Power and smoothed power are set equal, so smoothing returns the same value and the rule
        // sees exactly c.smooth. At flatness 0.2 the estimate then goes from 5 halfway to 10,
        // giving 7.5.
        SetBandPower(*engine, c.smooth);
        std::fill(Inside(engine).smoothPower(),
                  Inside(engine).smoothPower() + Inside(engine).bandCount(), c.smooth);
        std::fill(Inside(engine).noisePower(),
                  Inside(engine).noisePower() + Inside(engine).bandCount(), c.noise);
        engine->TrackNoise();
        for (int k = 0; k < Inside(engine).bandCount(); ++k) {
            ASSERT_NEAR(Inside(engine).noisePower()[k], c.expected, 1e-6 * c.expected)
                << "flatness " << c.flatness << " band " << k;
        }
    }
}

// Frames of more than 200 ms have no initial phase: the first frame takes the
// presence rule, every later one the flatness rule.
TEST(Tracker, WithoutInitialPhase) {
    auto loud = MakeEngine(512, 1, 2000);
    ASSERT_EQ(Inside(loud).initFrames(), 0);
    GainFrame(*loud, 100.0f);
    const float q = Inside(loud).noiseLikelihood();
    for (int k = 0; k < Inside(loud).bandCount(); ++k) {
        // The first smoothed power is 50.5 against an estimate of 1, so the rise is c times 49.5.
        const float c =
            std::max(5e-5f, static_cast<float>(0.005 * q * Inside(loud).bandNoiseLikelihood()[k]));
        ASSERT_NEAR(Inside(loud).noisePower()[k], 1.0f + c * 49.5f, 1e-6f);
    }
    GainFrame(*loud, 100.0f);
    for (int k = 0; k < Inside(loud).bandCount(); ++k) {
        ASSERT_EQ(Inside(loud).noisePower()[k], Inside(loud).smoothPower()[k]);
    }

    auto silent = MakeEngine(512, 1, 2000);
    GainFrame(*silent, 1e-9f);
    // Smoothed power 0.5 lies below the estimate, which falls at the fixed rate 0.1: 0.9 * 1 + 0.1
    // * 0.5 = 0.95.
    for (int k = 0; k < Inside(silent).bandCount(); ++k)
        ASSERT_FLOAT_EQ(Inside(silent).noisePower()[k], 0.95f);
}

}  // namespace
