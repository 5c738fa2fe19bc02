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

// Exactly 8000 and exactly 16000 have rows of their own; every other rate
// gets the wide-band row.
const RateConfig& ConfigForRate(int sampleRate);
