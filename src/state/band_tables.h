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

// The gain rule's band weights rise over the bands by one of these amounts,
// chosen by the suppression depth (the shallowest class first).
constexpr float kWeightRises[] = {0.21f, 0.44f, 0.69f, 1.0f};
constexpr int kWeightRiseCount = 4;

// The band weights of the row of the rate for rise kWeightRises[riseClass]:
// (700^t - 1) / 699 * rise + 1, at least 1, with t = k / (B - 1). Built
// once per row and rise on first use (at set-up), read-only after.
const float* BandWeights(int sampleRate, int riseClass);
