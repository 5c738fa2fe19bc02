#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estimation/estimation_support.h"
#include "test_support.h"

using namespace ans_test;

namespace {

// 48 kHz: statistics bands 10..49, forty of them.
void SetStatBands(CNoiseSuppressor& engine, const std::vector<float>& powers) {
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
    std::fill(halves.begin() + 20, halves.end(), 100.0f);
    oneSilent[17] = 1e-9f;
    const Case cases[] = {
        {"equal", std::vector<float>(40, 3.0f), 1.0, 1e-6},
        {"halves", halves, 10.0 / 50.5, 1e-6},
        {"one silent band", oneSilent, std::pow(10.0, -9.0 / 40.0) / (39.0 / 40.0), 1e-6},
        {"digital silence", std::vector<float>(40, 1e-9f), 1.0, 1e-4},
    };
    for (const Case& c : cases) {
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
    Inside(engine).frameCount() = 1;
    engine->UpdateFlatness();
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
    for (const Case& c : cases) {
        auto engine = MakeEngine(160, 1, 16000);
        SetBandPower(*engine, 1.0f);
        std::fill(Inside(engine).prioriSnr(),
                  Inside(engine).prioriSnr() + Inside(engine).bandCount(), c.xi);
        engine->EstimateNoisePresence();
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

TEST(Presence, AdaptFlagAndParitySequence) {
    auto engine = MakeEngine(80, 1, 8000);
    const int expected[][2] = {{0, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}};
    for (const auto& e : expected) {
        GainFrame(*engine, 5.0f);
        EXPECT_EQ(Inside(engine).adaptNoise(), e[0]);
        EXPECT_EQ(Inside(engine).parityCount(), e[1]);
    }
}

}  // namespace
