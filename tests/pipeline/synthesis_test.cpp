/*
 * Checks how band gains reach the output: noise sent through RunChannelPhase must return one block
 * later, scaled by the gains, and SpreadGains must turn band gains into bin gains that fade toward
 * the next band. The tests write gains straight into the engine's band array, and they hold from
 * call to call because RunChannelPhase skips the gain computation. The band and bin numbers in the
 * spreading tests belong to 480-sample blocks at 48 kHz, with bins 0 to 512.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/pipeline_support.h"
#include "test_support.h"

using namespace ans_test;

namespace {

struct DelayCase {
    int rate, frameLen, channels;
};

class UnitGainDelay : public ::testing::TestWithParam<DelayCase> {};

// With every band gain 1, call m+1 returns the input of call m.
TEST_P(UnitGainDelay, OutputIsInputDelayedByOneBlock) {
    const DelayCase& dc = GetParam();
    auto engine = MakeEngine(dc.frameLen, dc.channels, dc.rate);
    ASSERT_NE(engine, nullptr);
    const int count = dc.frameLen * dc.channels;
    TestRandom noise(dc.frameLen);
    // The zeros in previous make the first call expect silence, since no earlier block exists for
    // it to return.
    std::vector<float> previous(count, 0.0f), in(count), out(count);
    for (int call = 0; call < 12; ++call) {
        for (float& x : in) x = 0.5f * noise.Uniform();
        RunChannelPhase(*engine, in.data(), out.data());
        for (int i = 0; i < count; ++i) {
            ASSERT_NEAR(out[i], previous[i], 3e-6f) << "call " << call << " index " << i;
        }
        previous = in;
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, UnitGainDelay,
                         ::testing::Values(DelayCase{8000, 80, 1}, DelayCase{8000, 128, 2},
                                           DelayCase{16000, 1, 1}, DelayCase{16000, 256, 3},
                                           DelayCase{16000, 7, 2}, DelayCase{48000, 480, 2},
                                           DelayCase{44100, 441, 5}, DelayCase{48000, 512, 1},
                                           DelayCase{22050, 333, 1}));

TEST(Synthesis, EqualGainsScaleTheDelayedInput) {
    auto engine = MakeEngine(160, 2, 16000);
    for (int k = 0; k < Inside(engine).bandCount(); ++k) Inside(engine).bandGain()[k] = 0.25f;
    TestRandom noise(1);
    std::vector<float> previous(320, 0.0f), in(320), out(320);
    for (int call = 0; call < 6; ++call) {
        for (float& x : in) x = noise.Uniform();
        RunChannelPhase(*engine, in.data(), out.data());
        for (int i = 0; i < 320; ++i) ASSERT_NEAR(out[i], 0.25f * previous[i], 2e-6f);
        previous = in;
    }
}

// Spreads the given band gains over the bins; returns the per-bin gains.
std::vector<float> SpreadGains(CNoiseSuppressor& engine, const std::vector<float>& gains) {
    // The bins run from 0 to halfFftSize inclusive, hence the extra one. The gains vector must
    // hold no more than bandCount() values, as the copy below checks no bounds.
    const int bins = Inside(engine).halfFftSize() + 1;
    std::copy(gains.begin(), gains.end(), Inside(engine).bandGain());
    engine.SpreadGains();
    const float* binGain = Inside(engine).binGain();
    return std::vector<float>(binGain, binGain + bins);
}

TEST(Synthesis, GainsCrossFadeInTheUpperHalfOfEachBand) {
    auto engine = MakeEngine(480, 1, 48000);
    const int bands = Inside(engine).bandCount();
    std::vector<float> gains(bands);
    // Every band gets a different gain, so a bin that takes its value from the wrong band fails
    // the comparison.
    for (int k = 0; k < bands; ++k) gains[k] = 1.0f / static_cast<float>(k + 1);
    const std::vector<float> g = SpreadGains(*engine, gains);

    for (int j = 0; j <= 33; ++j) EXPECT_EQ(g[j], gains[j]);  // one-bin bands
    // Band 34 is bins 34..35 (mid 34): bin 35 gets the mean with band 35.
    EXPECT_EQ(g[34], gains[34]);
    // The fade weight is (j - mid) / (last - mid + 1), here (35 - 34) / (35 - 34 + 1) = 1/2.
    EXPECT_EQ(g[35], gains[34] * 0.5f + gains[35] * 0.5f);
    // Band 38 is bins 43..47 (mid 45): bins up to 45 get its own gain, then
    // f = 1/3 and 2/3.
    for (int j = 43; j <= 45; ++j) EXPECT_EQ(g[j], gains[38]);
    // EXPECT_EQ compares floats exactly, so an algebraically equal rewrite of these expressions
    // may round differently and fail.
    const float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
    EXPECT_EQ(g[46], gains[38] * (1.0f - third) + gains[39] * third);
    EXPECT_EQ(g[47], gains[38] * (1.0f - twoThirds) + gains[39] * twoThirds);
    // The last band (469..512) has no cross-fade.
    for (int j = 469; j <= 512; ++j) EXPECT_EQ(g[j], gains[bands - 1]);
}

TEST(Synthesis, OneBandGainReachesOnlyItsBinsAndTheUpperHalfBelow) {
    auto engine = MakeEngine(480, 1, 48000);
    const int bands = Inside(engine).bandCount();
    const std::vector<float> flat = SpreadGains(*engine, std::vector<float>(bands, 1.0f));
    for (int k : {20, 34, 40, 52, 59}) {
        std::vector<float> gains(bands, 1.0f);
        gains[k] = 0.5f;
        const std::vector<float> g = SpreadGains(*engine, gains);
        const BandRange own = Inside(engine).bandTable()[k];
        const BandRange below = Inside(engine).bandTable()[k - 1];
        const int belowMid = (below.first + below.last) / 2;
        for (int j = 0; j < static_cast<int>(g.size()); ++j) {
            const bool inOwn = j >= own.first && j <= own.last;
            // A band fades toward the one above it, so changing gain k also moves the bins past
            // the middle of band k-1. For k = 39 these would be bins 46 and 47 of band 38. A
            // one-bin band has no upper half.
            const bool inFadeBelow = below.first != below.last && j > belowMid && j <= below.last;
            EXPECT_EQ(g[j] != flat[j], inOwn || inFadeBelow) << "band " << k << " bin " << j;
        }
    }
}

}  // namespace
