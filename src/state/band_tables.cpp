/*
 * Holds the three band tables and derives from them the cross-fade fractions, the spreading plans
 * and the band weights. The lookups by sample rate first get one of three static configurations,
 * then compare its address to pick the template instance made for that row. Each instance keeps
 * its result in a function-local static, so the first call builds it and later calls return the
 * same memory. Fades and plans split a band at the same middle, so a change to one split must be
 * made in the other.
 */
#include "state/band_tables.h"

#include "common/float_math.h"

namespace {

// Rows 0..33 of every table are the single bins 0..33 (kSingleBinBands).
#define ANS_SINGLE_BINS                                                                           \
    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10},     \
        {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17}, {18, 18}, {19, 19}, \
        {20, 20}, {21, 21}, {22, 22}, {23, 23}, {24, 24}, {25, 25}, {26, 26}, {27, 27}, {28, 28}, \
        {29, 29}, {30, 30}, {31, 31}, {32, 32}, {                                                 \
        33, 33                                                                                    \
    }

// The rows ascend without gaps, as the spreading plan covers only bins that lie in a band. Rows
// match the next table's up to {107, 118}; the last one ends at bin 128, half the FFT size of 256.
const BandRange kTableA[48] = {
    ANS_SINGLE_BINS, {34, 35}, {36, 37}, {38, 39}, {40, 42},  {43, 47},   {48, 53},   {54, 60},
    {61, 68},        {69, 76}, {77, 85}, {86, 94}, {95, 106}, {107, 118}, {119, 128},
};

const BandRange kTableB[54] = {
    ANS_SINGLE_BINS, {34, 35},   {36, 37},   {38, 39},   {40, 42},   {43, 47},   {48, 53},
    {54, 60},        {61, 68},   {69, 76},   {77, 85},   {86, 94},   {95, 106},  {107, 118},
    {119, 134},      {135, 150}, {151, 170}, {171, 190}, {191, 213}, {214, 238}, {239, 256},
};

const BandRange kTableC[kMaxBandCount] = {
    ANS_SINGLE_BINS, {34, 35},   {36, 37},   {38, 39},   {40, 42},   {43, 47},   {48, 53},
    {54, 60},        {61, 68},   {69, 76},   {77, 85},   {86, 94},   {95, 106},  {107, 118},
    {119, 134},      {135, 150}, {151, 170}, {171, 190}, {191, 213}, {214, 238}, {239, 267},
    {268, 300},      {301, 341}, {342, 382}, {383, 427}, {428, 468}, {469, 512},
};

#undef ANS_SINGLE_BINS

const RateConfig kNarrowBand = {256, 48, kTableA, 45};
const RateConfig kWideBand = {512, 54, kTableB, 51};
const RateConfig kFullBand = {1024, 60, kTableC, 50};

template <const RateConfig& kConfig>
struct Fade {
    float values[2 * kMaxBinCount];
    Fade() {
        for (int j = 0; j < kMaxBinCount; ++j) {
            // Bins the loop below passes over, the single bins and the last band among them, keep
            // these values and so their own band's gain in full.
            values[j] = 0.0f;
            values[kMaxBinCount + j] = 1.0f;
        }
        const int lastBand = kConfig.bandCount - 1;
        for (int k = 0; k < lastBand; ++k) {
            const BandRange band = kConfig.bandTable[k];
            if (band.first == band.last) continue;
            const int mid = (band.first + band.last) / 2;
            // The + 1 keeps f below 1 inside the band, leaving the full next gain to the next
            // band's first bin. Band {43, 47} has mid 45 and span 3, so f is 0, 1/3 and 2/3.
            const float span = static_cast<float>(band.last - mid + 1);
            for (int j = mid; j <= band.last; ++j) {
                const float f = (static_cast<float>(j) - static_cast<float>(mid)) / span;
                values[j] = f;
                values[kMaxBinCount + j] = 1.0f - f;
            }
        }
    }
};

template <const RateConfig& kConfig>
const float* FadeOf() {
    static const Fade<kConfig> fade;
    return fade.values;
}

template <const RateConfig& kConfig>
const SpreadPlan& PlanOf() {
    static const SpreadPlan plan = [] {
        SpreadPlan p{};
        PlanSpreading(kConfig.bandTable, kConfig.bandCount, kSingleBinBands, p);
        return p;
    }();
    return plan;
}

template <const RateConfig& kConfig, int kRiseClass>
struct Weights {
    float values[kMaxBandCount] = {};
    Weights() {
        const float rise = kWeightRises[kRiseClass];
        const float top = Pow(700.0f, 1.0f) - 1.0f;
        const float last = static_cast<float>(kConfig.bandCount - 1);
        for (int k = 0; k < kConfig.bandCount; ++k) {
            const float t = static_cast<float>(k) / last;
            // Climbs exponentially from 1 at band 0 to 1 + rise at the last band: a rise of 0.44
            // ends at 1.44. Entries past bandCount stay 0.
            float alpha = (Pow(700.0f, t) - 1.0f) / top * rise + 1.0f;
            if (alpha < 1.0f) alpha = 1.0f;
            values[k] = alpha;
        }
    }
};

template <const RateConfig& kConfig, int kRiseClass>
const float* WeightsOf() {
    static const Weights<kConfig, kRiseClass> weights;
    return weights.values;
}

template <const RateConfig& kConfig>
const float* WeightsOfRow(int riseClass) {
    using Getter = const float* (*)();
    // The rise class is a template argument but known only at run time, so it indexes a table of
    // getters. Only the chosen getter runs, which builds only that weight table. riseClass must
    // lie in 0..3.
    static constexpr Getter kGetters[kWeightRiseCount] = {
        WeightsOf<kConfig, 0>, WeightsOf<kConfig, 1>, WeightsOf<kConfig, 2>, WeightsOf<kConfig, 3>};
    return kGetters[riseClass]();
}

}  // namespace

const float* BandWeights(int sampleRate, int riseClass) {
    const RateConfig& config = ConfigForRate(sampleRate);
    if (&config == &kNarrowBand) return WeightsOfRow<kNarrowBand>(riseClass);
    if (&config == &kWideBand) return WeightsOfRow<kWideBand>(riseClass);
    return WeightsOfRow<kFullBand>(riseClass);
}

void PlanSpreading(const BandRange* bands, int bandCount, int single, SpreadPlan& plan) {
    plan.single = single;
    plan.bandCount = bandCount;
    plan.storeCount = 0;
    const int lastBand = bandCount - 1;
    const int bins = bands[lastBand].last + 1;
    auto run = [&](int first, int end, int own, int next, float fade) {
        for (int j = first; j < end;) {
            // With 129 bins, the last band {119, 128} becomes one store of 8 at bin 119, then
            // single bins 127 and 128, since 127 + 8 would pass the end.
            const int count = j + kSpreadWidth <= bins ? kSpreadWidth : 1;
            plan.stores[plan.storeCount++] = {j, count, own, next, fade};
            j += count;
        }
    };
    for (int k = single; k <= lastBand; ++k) {
        const BandRange band = bands[k];
        const int mid = (band.first + band.last) / 2;
        // The last band has no next gain to fade to, so it stays flat and k + 1 never reaches
        // bandCount.
        const bool flat = k == lastBand || band.first == band.last;
        // This run is empty for a two-bin band: {34, 35} has mid 34, so the whole band is
        // cross-fade.
        run(band.first, flat ? band.last + 1 : mid, k, k, 0.0f);
        if (!flat) run(mid, band.last + 1, k, k + 1, 1.0f);
    }
}

const SpreadPlan& SpreadPlanFor(int sampleRate) {
    const RateConfig& config = ConfigForRate(sampleRate);
    if (&config == &kNarrowBand) return PlanOf<kNarrowBand>();
    if (&config == &kWideBand) return PlanOf<kWideBand>();
    return PlanOf<kFullBand>();
}

const float* FadeFractions(int sampleRate) {
    const RateConfig& config = ConfigForRate(sampleRate);
    if (&config == &kNarrowBand) return FadeOf<kNarrowBand>();
    if (&config == &kWideBand) return FadeOf<kWideBand>();
    return FadeOf<kFullBand>();
}

const RateConfig& ConfigForRate(int sampleRate) {
    if (sampleRate == 8000) return kNarrowBand;
    if (sampleRate == 16000) return kWideBand;
    return kFullBand;
}
