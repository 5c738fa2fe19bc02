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
