#pragma once

#include <cstdint>

// One band of a band table: first and last FFT bin, both inclusive.
struct BandRange {
    int32_t first;
    int32_t last;
};

// Configuration chosen by the sample rate.
struct RateConfig {
    int fftSize;
    int bandCount;
    const BandRange* bandTable;
    int statBandEnd;
};

constexpr int kStatBandBegin = 10;
// Every table leads with this many bands of one bin each, band k the bin k.
constexpr int kSingleBinBands = 34;
constexpr int kMaxBandCount = 60;  // the widest table's
constexpr int kMaxBinCount = 513;  // its L / 2 + 1 bins

// Exactly 8000 and exactly 16000 have rows of their own; every other rate
// gets the wide-band row.
const RateConfig& ConfigForRate(int sampleRate);

// The cross-fade of the gain spreading for the row of the rate: for each bin
// j from a band's middle to its end f = (j - mid) / (last - mid + 1) at
// [j], and 1 - f at [kMaxBinCount + j]; 0 and 1 elsewhere. Built once per
// row on first use, read-only after.
const float* FadeFractions(int sampleRate);

// The gain spreading of a table (PipelineKernels::spreadGains) as stores
// of kSpreadWidth bins, each from the first bin of its run: a band's flat
// part, gain[own], or its cross-fade, gain[own] (1 - f) + gain[next] f. In
// bin order, a store reaching past its run is overwritten by the next
// ones; none reaches past the bins, whose last few, where a whole store
// does not fit, are single bins of their own (count kSpreadWidth of one).
constexpr int kSpreadWidth = 8;
struct SpreadStore {
    int32_t bin;
    int32_t count;  // kSpreadWidth, or 1 for a single bin at the end
    int32_t own;
    int32_t next;  // own for a flat store
    float fade;    // 1 for a cross-fade, 0 for a flat store
};
constexpr int kMaxSpreadStores = 2 * kMaxBandCount + kMaxBinCount / kSpreadWidth + kSpreadWidth;
struct SpreadPlan {
    int single;  // bands 0 .. single - 1 are bins 0 .. single - 1
    int bandCount;
    int storeCount;  // after the leading single bins
    SpreadStore stores[kMaxSpreadStores];
};

// The plan of a table whose bands 0 .. single - 1 are single bins, at most
// kMaxBandCount bands over at most kMaxBinCount bins.
void PlanSpreading(const BandRange* bands, int bandCount, int single, SpreadPlan& plan);

// The plan of the row of the rate, single = kSingleBinBands. Built once per
// row on first use (at set-up), read-only after.
const SpreadPlan& SpreadPlanFor(int sampleRate);

// The gain rule's band weights rise over the bands by one of these amounts,
// chosen by the suppression depth (the shallowest class first).
constexpr float kWeightRises[] = {0.21f, 0.44f, 0.69f, 1.0f};
constexpr int kWeightRiseCount = 4;

// The band weights of the row of the rate for rise kWeightRises[riseClass]:
// (700^t - 1) / 699 * rise + 1, at least 1, with t = k / (B - 1). Built
// once per row and rise on first use (at set-up), read-only after.
const float* BandWeights(int sampleRate, int riseClass);
