/*
 * Checks the tables that group FFT bins into bands for each sample rate, and the weights that go
 * with them. One test walks each table from bin to bin, one compares the tables of different
 * rates, and one checks which calls to BandWeights return the same table.
 */
#include "state/band_tables.h"

#include <gtest/gtest.h>

namespace {

TEST(BandTables, CoverEveryBinOnceInOrder) {
    for (int rate : {8000, 16000, 48000}) {
        const RateConfig& config = ConfigForRate(rate);
        SCOPED_TRACE(rate);
        for (int k = 0; k < kSingleBinBands; ++k) {
            EXPECT_EQ(config.bandTable[k].first, k);
            EXPECT_EQ(config.bandTable[k].last, k);
        }
        // Each band must start right after the one before it ended, which rules out both gaps and
        // overlaps. With an fftSize of 512, next has to finish at 257, one past bin 256.
        int next = 0;
        for (int k = 0; k < config.bandCount; ++k) {
            EXPECT_EQ(config.bandTable[k].first, next) << "band " << k;
            EXPECT_GE(config.bandTable[k].last, config.bandTable[k].first);
            next = config.bandTable[k].last + 1;
        }
        EXPECT_EQ(next, config.fftSize / 2 + 1);
    }
}

TEST(BandTables, NarrowerTablesArePrefixesOfWiderOnes) {
    const BandRange* a = ConfigForRate(8000).bandTable;
    const BandRange* b = ConfigForRate(16000).bandTable;
    const BandRange* c = ConfigForRate(48000).bandTable;
    for (int k = 0; k <= 52; ++k) {
        EXPECT_EQ(b[k].first, c[k].first);
        EXPECT_EQ(b[k].last, c[k].last);
        // Band 47 ends at bin 128 in the 8000 Hz table but at 134 in the 16000 Hz one, so the
        // common part stops at 46.
        if (k <= 46) {
            EXPECT_EQ(a[k].first, b[k].first);
            EXPECT_EQ(a[k].last, b[k].last);
        }
    }
    EXPECT_EQ(a[47].last, 128);
    EXPECT_EQ(b[47].last, 134);
    EXPECT_EQ(b[53].last, 256);
    EXPECT_EQ(c[53].last, 267);
}

// The band weights are one table per row and rise, whatever the rate of
// the row: engines share them instead of each computing its own.
TEST(BandTables, WeightsAreSharedPerRowAndRise) {
    // These compare addresses, not contents: equal weights in two separate arrays would fail.
    EXPECT_EQ(BandWeights(48000, 1), BandWeights(44100, 1));
    EXPECT_NE(BandWeights(48000, 1), BandWeights(48000, 2));
    EXPECT_NE(BandWeights(16000, 1), BandWeights(48000, 1));
    for (int rise = 0; rise < kWeightRiseCount; ++rise) {
        const float* weights = BandWeights(16000, rise);
        EXPECT_EQ(weights[0], 1.0f);
        EXPECT_NEAR(weights[ConfigForRate(16000).bandCount - 1], 1.0f + kWeightRises[rise], 2e-6f);
    }
}

}  // namespace
