/*
 * Builds engines and reads their internal fields through Inside straight after set-up, without
 * processing a block. Tables of cases give a rate, block length or depth together with the sizes,
 * band limits, floor and weights expected from it. Other tests check the estimation's starting
 * values and the window's shape. The last test compares window addresses to show when two engines
 * use the same table, so the order in which it creates and releases engines matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "test_support.h"

using ans_test::MakeEngine;

namespace {

struct RateCase {
    int rate;
    int fftSize;
    int bandCount;
    int statBandEnd;
};

class RateConfiguration : public ::testing::TestWithParam<RateCase> {};

// A block of 80 fits each rate in the list, since the smallest transform, 256, allows 128. The
// scale can be compared exactly: the sizes are powers of two, whose reciprocals a float holds
// without rounding.
TEST_P(RateConfiguration, SizesAndBandsFollowTheRate) {
    const RateCase& rc = GetParam();
    auto engine = MakeEngine(80, 1, rc.rate);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(Inside(engine).fftSize(), rc.fftSize);
    EXPECT_EQ(Inside(engine).halfFftSize(), rc.fftSize / 2);
    EXPECT_EQ(Inside(engine).bandCount(), rc.bandCount);
    EXPECT_EQ(Inside(engine).statBandBegin(), 10);
    EXPECT_EQ(Inside(engine).statBandEnd(), rc.statBandEnd);
    EXPECT_EQ(Inside(engine).historyLen(), 80);
    EXPECT_EQ(Inside(engine).ifftScale(), 1.0f / static_cast<float>(rc.fftSize));
}

// Of these rates, exactly 8000 and 16000 have configurations of their own. 8001, one step away,
// already expects the 1024-point one, as does a rate of 1.
INSTANTIATE_TEST_SUITE_P(
    Rates, RateConfiguration,
    ::testing::Values(RateCase{8000, 256, 48, 45}, RateCase{16000, 512, 54, 51},
                      RateCase{48000, 1024, 60, 50}, RateCase{44100, 1024, 60, 50},
                      RateCase{32000, 1024, 60, 50}, RateCase{8001, 1024, 60, 50},
                      RateCase{1, 1024, 60, 50}));

// The count is a fifth of a second in whole blocks, rounded down. 256 samples at 16000 Hz give
// 3200 / 256 = 12.5, so 12. For blocks of 512 the step from 0 to 1 lies at 2560 Hz, where 200 ms
// is exactly 512 samples; at 2559 Hz it is 511.8.
TEST(Setup, InitialFramesCoverTwoHundredMilliseconds) {
    struct Case {
        int frameLen, rate, initFrames;
    } cases[] = {{80, 8000, 20},   {160, 16000, 20}, {320, 32000, 20}, {441, 44100, 20},
                 {480, 48000, 20}, {256, 16000, 12}, {1, 8000, 1600},  {512, 2000, 0},
                 {512, 2559, 0},   {512, 2560, 1}};
    for (const Case& c : cases) {
        auto engine = MakeEngine(c.frameLen, 1, c.rate);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(Inside(engine).initFrames(), c.initFrames) << c.frameLen << " @ " << c.rate;
    }
}

TEST(Setup, StartingValuesOfTheEstimation) {
    auto engine = MakeEngine(160, 2, 16000);
    for (int k = 0; k < Inside(engine).bandCount(); ++k) {
        EXPECT_EQ(Inside(engine).prevBandPower()[k], 0.0f);
        EXPECT_EQ(Inside(engine).smoothPower()[k], 1.0f);
        EXPECT_EQ(Inside(engine).noisePower()[k], 1.0f);
        EXPECT_EQ(Inside(engine).prioriSnr()[k], 1.0f);
        EXPECT_EQ(Inside(engine).bandGain()[k], 1.0f);
    }
    EXPECT_EQ(Inside(engine).frameCount(), 0);
    EXPECT_EQ(Inside(engine).noiseLikelihood(), 1.0f);
    EXPECT_EQ(Inside(engine).meanPrioriSnr(), 0.0f);
    EXPECT_EQ(Inside(engine).adaptNoise(), 0);
    // The scale depends on the channel count: the two channels here give about 0.7071.
    EXPECT_EQ(Inside(engine).mixScale(), 1.0f / std::sqrt(2.0f));
}

struct DepthCase {
    float depth;
    double floorDb;  // the depth after clamping
    float rise;      // band-weight rise s
};

TEST(Setup, FloorAndBandWeightsFollowTheDepth) {
    const DepthCase cases[] = {
        {-3.0f, -3.0, 0.21f},    {-10.0f, -10.0, 0.21f}, {-10.5f, -10.5, 0.44f},
        {-20.0f, -20.0, 0.44f},  {-25.0f, -25.0, 0.69f}, {-30.0f, -30.0, 0.69f},
        {-30.1f, -30.1, 1.0f},   {-90.0f, -90.0, 1.0f},  {6.0f, -3.0, 0.21f},
        {-200.0f, -90.0, 1.0f},  {NAN, -3.0, 0.21f},     {INFINITY, -3.0, 0.21f},
        {-INFINITY, -90.0, 1.0f}};
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.depth);
        auto engine = MakeEngine(480, 1, 48000, c.depth);
        ASSERT_NE(engine, nullptr);
        EXPECT_FLOAT_EQ(Inside(engine).gainFloor(),
                        static_cast<float>(std::pow(10.0, c.floorDb / 20.0)));
        // At 48000 Hz there are 60 bands, so last is 59 and last / 4 is 14. Scaled to run from 0
        // to 1, the curve is there at (700^(14/59) - 1) / 699, about 0.005, which is below the
        // 0.01 checked at the end.
        const int last = Inside(engine).bandCount() - 1;
        EXPECT_EQ(Inside(engine).bandWeight()[0], 1.0f);
        EXPECT_NEAR(Inside(engine).bandWeight()[last], 1.0f + c.rise, 2e-6f);
        for (int k = 1; k <= last; ++k) {
            EXPECT_GE(Inside(engine).bandWeight()[k], Inside(engine).bandWeight()[k - 1]);
        }
        // The curve of 700^t: a quarter of the way up the bands it has risen
        // by less than a hundredth of s.
        EXPECT_LT(Inside(engine).bandWeight()[last / 4] - 1.0f, 0.01f * c.rise);
    }
}

// The table holds 2n values, and the squares of two values n apart add to 1. For a window applied
// both before and after a transform, that is what makes overlapping halves add back to the input's
// level.
TEST(Setup, WindowHasUnitPowerComplement) {
    for (int n : {1, 7, 80, 160, 441, 512}) {
        auto engine = MakeEngine(n, 1, 48000);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(Inside(engine).window()[0], 0.0f);
        EXPECT_EQ(Inside(engine).window()[n], 1.0f);
        for (int i = 0; i < n; ++i) {
            const float a = Inside(engine).window()[i];
            const float b = Inside(engine).window()[i + n];
            EXPECT_NEAR(a * a + b * b, 1.0f, 1e-6f) << "n=" << n << " i=" << i;
        }
    }
}

}  // namespace

// The window is one table per block length, shared while any engine of that
// length lives, whatever the rate and channels, and built anew, to the same
// values, after the last one is gone; concurrent set-ups share it too.
TEST(Setup, WindowIsSharedByTheEnginesOfOneBlockLength) {
    auto first = MakeEngine(480, 1, 48000);
    auto second = MakeEngine(480, 2, 32000);
    auto other = MakeEngine(160, 1, 16000);
    ASSERT_TRUE(first && second && other);
    EXPECT_EQ(Inside(first).window(), Inside(second).window());
    EXPECT_NE(Inside(first).window(), Inside(other).window());
    // The 960 values, twice the block length, are copied out because the table may be gone once
    // both of its engines are released.
    const std::vector<float> values(Inside(first).window(), Inside(first).window() + 960);
    first.reset();
    second.reset();
    auto again = MakeEngine(480, 1, 48000);
    ASSERT_NE(again, nullptr);
    // Values are compared, not addresses: a new table may or may not land where the old one was.
    EXPECT_EQ(std::memcmp(Inside(again).window(), values.data(), values.size() * sizeof(float)), 0);

    std::vector<std::thread> threads;
    std::vector<const float*> seen(8, nullptr);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < 50; ++i) {
                auto engine = MakeEngine(441, 1, 44100);
                // Each thread writes its own element of a vector sized beforehand, so no lock is
                // needed. A failed set-up leaves the element alone, to be found after the join.
                if (engine) seen[t] = Inside(engine).window();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    auto kept = MakeEngine(441, 1, 44100);
    ASSERT_NE(kept, nullptr);
    // These pointers may outlive their tables, so they are tested against null and not read
    // through.
    for (const float* window : seen) ASSERT_NE(window, nullptr);
    EXPECT_EQ(Inside(kept).window()[441], 1.0f);
}
