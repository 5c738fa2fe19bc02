// The noise estimation's per-band kernels, in every set, against the plain
// loops they replace, bit for bit: on the values the engine makes and on
// hard floats (zeros of both signs, subnormals, huge values, infinities and
// NaNs), at every length around the vector widths and the kernels' chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "oracle_support.h"
#include "pipeline/pipeline_sets.h"
#include "state/band_tables.h"
#include "state/pipeline_kernels.h"

namespace {

using ans_test::HardFloats;
using ans_test::SameBits;

// 48, 54 and 60 are the engine's own band counts. The other lengths are powers of two or their
// neighbours, so that a vector loop ends with no remainder, with one element left over, or one
// short of a full vector.
const int kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 48, 54, 60, 63, 64, 65, 129};

// Input array `salt` of a case: hard floats of the seed's kind or, for the
// ordinary kind in the engine's range, positive values from 1e-9 to 1e3,
// which keep most lanes off the clamps.
std::vector<float> Input(int n, uint32_t seed, uint32_t salt, bool engineRange) {
    // The seed fixes the kind for all arrays of a case, while the salt changes the values. Arrays
    // compared in one case need different salts, or power and noise would be the same numbers.
    const HardFloats::Kind kind = HardFloats::ForSeed(seed);
    HardFloats source(seed * 7919u + salt, kind);
    ans_test::TestRandom noise(seed * 104729u + salt);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (float& v : x) {
        v = source.Next();
        // The exponent 6u - 3 maps u = -1 to 1e-9, 0 to 1e-3 and 1 to 1e3. For the other kinds the
        // flag changes nothing here and the hard floats stay.
        if (engineRange && kind == HardFloats::kOrdinary)
            v = std::pow(10.0f, 6.0f * noise.Uniform() - 3.0f);
    }
    return x;
}

// Every (length, seed) case: seeds 1 .. 6 give the kinds of HardFloats, and
// each seed runs with engine-range and with hard inputs.
template <class Check>
void ForEachCase(Check check) {
    // 20 lengths, 6 seeds and 2 ranges make 240 calls of the check for each kernel set.
    for (int n : kLengths) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            for (bool engineRange : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "n " << n << ", seed " << seed
                                                  << (engineRange ? ", engine range" : ""));
                check(n, seed, engineRange);
            }
        }
    }
}

void ExpectSame(const std::vector<float>& want, const std::vector<float>& got) {
    ASSERT_EQ(want.size(), got.size());
    // Comparing floats with == would take +0 and -0 as equal and a NaN as different from itself,
    // so the comparison goes by bytes. The size is in bytes, not elements.
    ASSERT_TRUE(SameBits(want.data(), got.data(), want.size() * sizeof(float)));
}

// The plain step of both trackers: noise moves by c of its gap to smooth,
// to at least 1e-7.
float Step(float noise, float smooth, float c) {
    // From noise 1 and smooth 2, c = 0.3 gives 0.7 + 0.6 = 1.3. With c = 1 a finite noise is
    // replaced by smooth. A NaN fails the comparison below and is returned as it is.
    float moved = (1.0f - c) * noise + c * smooth;
    if (moved < 1e-7f) moved = 1e-7f;
    return moved;
}

class EstimationKernelSet : public ::testing::TestWithParam<const PipelineKernels*> {};

// The engine's band tables, and tables that lead with 0 to 17 bands of one
// bin (around every vector width) and go on with bands of 2 to 9 bins.
std::vector<std::vector<BandRange>> BandTables() {
    std::vector<std::vector<BandRange>> tables;
    for (int rate : {8000, 16000, 48000}) {
        const RateConfig& config = ConfigForRate(rate);
        tables.emplace_back(config.bandTable, config.bandTable + config.bandCount);
    }
    // With 3 singles the table is {0,0}, {1,1}, {2,2}, {3,4}, {5,7} and so on; both ends are
    // inclusive. Bands must follow each other without a gap, since the plain sum below carries its
    // bin index from one band to the next.
    for (int singles : {0, 1, 3, 4, 5, 7, 8, 9, 16, 17}) {
        std::vector<BandRange> table;
        int bin = 0;
        for (; bin < singles; ++bin) table.push_back({bin, bin});
        for (int width = 2; width <= 9; ++width) {
            table.push_back({bin, bin + width - 1});
            bin += width;
        }
        tables.push_back(table);
    }
    return tables;
}

// The count of a table's leading bands of one bin, band k the bin k.
int LeadingSingleBins(const std::vector<BandRange>& table) {
    // Counting stops at the first band that is wider or does not sit at its own index, so a
    // one-bin band further on is not included.
    int single = 0;
    while (single < static_cast<int>(table.size()) && table[single].first == single &&
           table[single].last == single)
        ++single;
    return single;
}

// With the leading bands of one bin taken as such and, none of them, as
// bands like the others.
TEST_P(EstimationKernelSet, BandPowersAreThePlainSums) {
    for (const std::vector<BandRange>& table : BandTables()) {
        const int bands = static_cast<int>(table.size());
        const int bins = table.back().last + 1;
        // `single` tells the kernel how many leading bands it may treat as one bin each. Passing 0
        // sends the same bands through the general path, and the results must not differ.
        for (int single : {LeadingSingleBins(table), 0}) {
            for (uint32_t seed = 1; seed <= 6; ++seed) {
                for (bool engineRange : {true, false}) {
                    SCOPED_TRACE(::testing::Message()
                                 << bands << " bands, " << single << " single, seed " << seed);
                    const std::vector<float> values = Input(2 * bins, seed, 0, engineRange);
                    std::vector<Complex> spectrum(bins);
                    // Each Complex takes two consecutive floats. Copying bytes keeps the exact
                    // bits of NaNs and subnormals.
                    std::memcpy(spectrum.data(), values.data(), values.size() * sizeof(float));
                    std::vector<float> want(bands), got(bands);
                    int bin = 0;
                    for (int k = 0; k < bands; ++k) {
                        float p = 0.0f;
                        for (; bin <= table[k].last; ++bin) {
                            const Complex x = spectrum[bin];
                            // Bins are added in rising order. Float addition is not associative,
                            // so a kernel that sums in another order can differ in the last bit.
                            p = (x.re * x.re + x.im * x.im) + p;
                        }
                        // The result is the mean over the band, not the sum: bins (3, 4) and (0,
                        // 1) have powers 25 and 1, giving 13. The lower limit then keeps silent
                        // bands at 1e-9.
                        p = p / static_cast<float>(table[k].last - table[k].first + 1);
                        if (p < 1e-9f) p = 1e-9f;
                        want[k] = p;
                    }
                    GetParam()->bandPowers(spectrum.data(), table.data(), bands, single,
                                           got.data());
                    ExpectSame(want, got);
                }
            }
        }
    }
}

TEST_P(EstimationKernelSet, PrioriSnrIsThePlainBlend) {
    ForEachCase([](int n, uint32_t seed, bool engineRange) {
        const std::vector<float> power = Input(n, seed, 0, engineRange),
                                 noise = Input(n, seed, 10, engineRange),
                                 prev = Input(n, seed, 20, engineRange),
                                 gain = Input(n, seed, 30, engineRange);
        for (double weight : {0.98, 0.92}) {
            std::vector<float> want(n), got(n);
            for (int k = 0; k < n; ++k) {
                // With power 5, noise 1, prev 2 and gain 0.5, gamma is 5, previous is 1 and excess
                // is 4; a weight of 0.98 gives 0.98 + 0.08 = 1.06. A NaN fails each comparison and
                // passes through, so a kernel built on min and max instructions has to order their
                // operands to match.
                float gamma = power[k] / noise[k];
                if (gamma < 1.0f) gamma = 1.0f;
                if (gamma > 40.0f) gamma = 40.0f;
                float previous = (prev[k] * gain[k]) / noise[k];
                if (previous > 40.0f) previous = 40.0f;
                const float excess = gamma - 1.0f;
                // The blend is computed in double and rounded to float once. Doing it in float
                // throughout would round at each step and could change the last bit.
                float xi = static_cast<float>(weight * static_cast<double>(previous) +
                                              (1.0 - weight) * static_cast<double>(excess));
                if (xi > 40.0f) {
                    xi = 40.0f;
                } else if (xi < 0.001f) {
                    xi = 0.001f;
                }
                want[k] = xi;
            }
            GetParam()->prioriSnr(power.data(), noise.data(), prev.data(), gain.data(), weight,
                                  got.data(), n);
            ExpectSame(want, got);
        }
    });
}

TEST_P(EstimationKernelSet, BandPresenceIsThePlainMapping) {
    // The bounds are about -3.01 and 16.02 dB. An SNR at or below the lower one maps to presence 1
    // and one at or above the upper one to 0; an SNR of 1, logSnr 0, gives 1 - 3.01 / 19.03, about
    // 0.84.
    const float low = static_cast<float>(10.0 * std::log10(0.5));
    const float high = static_cast<float>(10.0 * std::log10(40.0));
    ForEachCase([&](int n, uint32_t seed, bool engineRange) {
        std::vector<float> logSnr = Input(n, seed, 0, engineRange);
        // Engine range: log10 of an SNR in [0.001, 40], across both bounds.
        if (engineRange)
            for (float& v : logSnr) v = std::log10(v) * 0.25f;
        std::vector<float> want(n), got(n);
        for (int k = 0; k < n; ++k) {
            float x = 10.0f * logSnr[k];
            if (x > high) x = high;
            if (x < low) x = low;
            want[k] = 1.0f - (x - low) / (high - low);
        }
        GetParam()->bandPresence(logSnr.data(), low, high, got.data(), n);
        ExpectSame(want, got);
    });
}

TEST_P(EstimationKernelSet, GainRuleIsThePlainRule) {
    ForEachCase([](int n, uint32_t seed, bool engineRange) {
        const std::vector<float> xi = Input(n, seed, 0, engineRange),
                                 presence = Input(n, seed, 10, engineRange),
                                 weight = Input(n, seed, 20, engineRange),
                                 scalars = Input(2, seed, 30, engineRange);
        // The extra floor and q come from Input as well, so seeds of a hard kind also put zeros,
        // infinities or NaNs in the scalar arguments.
        for (const float floor : {0.1f, 0.0f, scalars[0]}) {
            for (const float q : {0.0f, 0.25f, 1.0f, scalars[1]}) {
                std::vector<float> want(n), got(n);
                for (int k = 0; k < n; ++k) {
                    const float wiener = xi[k] / (weight[k] + xi[k]);
                    const float p = presence[k] * q;
                    // Presence times q moves the gain from the Wiener value towards the floor.
                    // With xi 3, weight 1, presence 0.5, q 1 and floor 0.1 it is 0.5 * 0.75 + 0.05
                    // = 0.425. The second product is (floor * presence) * q, not floor * p,
                    // because the two groupings can round differently.
                    float g = (1.0f - p) * wiener + (floor * presence[k]) * q;
                    if (g < floor) g = floor;
                    want[k] = g;
                }
                GetParam()->gainRule(xi.data(), presence.data(), weight.data(), q, floor,
                                     got.data(), n);
                ExpectSame(want, got);
            }
        }
    });
}

TEST_P(EstimationKernelSet, SmoothPowerIsThePlainSmoothing) {
    ForEachCase([](int n, uint32_t seed, bool engineRange) {
        // With a single band the first and last coincide and the plain code would smooth it twice,
        // so the comparison starts at two bands.
        if (n < 2) return;
        const std::vector<float> power = Input(n, seed, 0, engineRange);
        // The kernel updates its output in place, so got has to start from the same old values as
        // want.
        std::vector<float> want = Input(n, seed, 10, engineRange), got = want;
        const int last = n - 1;
        want[0] = 0.5f * want[0] + 0.5f * power[0];
        for (int k = 1; k < last; ++k) {
            // The neighbours weigh a quarter each and the band itself a half, and the result is
            // averaged with the old value. Powers 1, 2, 3 and an old value of 4 give 2 + 8 * 0.125
            // = 3. The end bands lack a neighbour and use their own power alone.
            const float kernel = ((power[k - 1] + power[k + 1]) + 2.0f * power[k]) * 0.5f * 0.25f;
            want[k] = 0.5f * want[k] + kernel;
        }
        want[last] = 0.5f * want[last] + 0.5f * power[last];
        GetParam()->smoothPower(power.data(), got.data(), n);
        ExpectSame(want, got);
    });
}

TEST_P(EstimationKernelSet, TrackersAreThePlainSteps) {
    ForEachCase([](int n, uint32_t seed, bool engineRange) {
        const std::vector<float> smooth = Input(n, seed, 0, engineRange),
                                 noise = Input(n, seed, 10, engineRange),
                                 presence = Input(n, seed, 20, engineRange),
                                 scalars = Input(2, seed, 30, engineRange);
        for (const float rise : {0.0f, 0.3f, 1.0f, scalars[0]}) {
            std::vector<float> want = noise, got = noise;
            for (int k = 0; k < n; ++k) {
                // Noise climbs by the fraction rise but drops to smooth in one step. From 1 with
                // rise 0.3, a smooth of 2 gives 1.3 and a smooth of 0.5 gives 0.5.
                want[k] = Step(want[k], smooth[k], smooth[k] > want[k] ? rise : 1.0f);
            }
            GetParam()->followFlatness(smooth.data(), rise, got.data(), n);
            ExpectSame(want, got);
        }
        for (const float likelihood : {0.0f, 0.5f, 1.0f, scalars[1]}) {
            const double q = static_cast<double>(likelihood);
            std::vector<float> want = noise, got = noise;
            for (int k = 0; k < n; ++k) {
                float c = 0.1f;
                if (smooth[k] > want[k]) {
                    // Rising, the step is at most 0.005 when q and presence lie within 0 .. 1, and
                    // at least 5e-5, so noise still creeps up where presence is 0. From 1 towards
                    // 2, q = presence = 1 gives 1.005. Falling uses the fixed 0.1, so 1 towards
                    // 0.5 gives 0.95. The product is formed in double and rounded once.
                    c = static_cast<float>((q * 0.005) * static_cast<double>(presence[k]));
                    if (c < 5e-5f) c = 5e-5f;
                }
                want[k] = Step(want[k], smooth[k], c);
            }
            GetParam()->followPresence(smooth.data(), presence.data(), q, got.data(), n);
            ExpectSame(want, got);
        }
    });
}

// Each kernel set that PipelineKernelSets returns runs through all the tests above, so a set added
// to that list is held to the same bits without a new test.
INSTANTIATE_TEST_SUITE_P(KernelSets, EstimationKernelSet,
                         ::testing::ValuesIn(ans_test::PipelineKernelSets()),
                         ans_test::KernelSetName<PipelineKernels>);

}  // namespace
