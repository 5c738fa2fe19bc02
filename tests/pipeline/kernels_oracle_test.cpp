// The frame pipeline's vector kernels, in every set, against the plain loops
// they replace, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/float_math.h"
#include "oracle_support.h"
#include "pipeline/pipeline_sets.h"
#include "state/band_tables.h"
#include "state/pipeline_kernels.h"

namespace {

using ans_test::HardFloats;
using ans_test::SameBits;

// The per-bin gain of the plain spreading: flat up to each band's middle,
// then the cross-fade, one bin at a time.
std::vector<float> PlainBinGains(const BandRange* bands, int bandCount, const float* gain) {
    const int lastBand = bandCount - 1;
    std::vector<float> perBin(static_cast<std::size_t>(bands[lastBand].last + 1));
    for (int k = 0; k <= lastBand; ++k) {
        const BandRange band = bands[k];
        const int mid = (band.first + band.last) / 2;
        const float own = gain[k];
        const bool flat = k == lastBand || band.first == band.last;
        const int flatEnd = flat ? band.last + 1 : mid;
        for (int j = band.first; j < flatEnd; ++j) perBin[j] = own;
        if (flat) continue;
        const float next = gain[k + 1];
        const float span = static_cast<float>(band.last - mid + 1);
        for (int j = mid; j <= band.last; ++j) {
            const float f = (static_cast<float>(j) - static_cast<float>(mid)) / span;
            perBin[j] = own * (1.0f - f) + next * f;
        }
    }
    return perBin;
}

std::vector<float> Floats(std::size_t n, uint32_t seed, HardFloats::Kind kind) {
    HardFloats source(seed, kind);
    std::vector<float> x(n);
    for (float& v : x) v = source.Next();
    return x;
}

const int kLengths[] = {0, 1, 3, 7, 8, 9, 17, 160, 320, 333, 960, 1024};

class PipelineKernelSet : public ::testing::TestWithParam<const PipelineKernels*> {};

// The sum starts at +0 and adds the channels in order, so a block of -0
// mixes to +0 and two NaNs or infinities meet in the plain order.
TEST_P(PipelineKernelSet, DownMixOfEveryChannelCountAndKindOfInput) {
    const PipelineKernels& kernels = *GetParam();
    for (int channels : {1, 2, 3, 5, 8, 17}) {
        for (int n : kLengths) {
            for (uint32_t seed = 1; seed <= 6; ++seed) {
                const HardFloats::Kind kind = HardFloats::ForSeed(seed);
                const int at = seed % 3;  // the mix reads from inside each array
                std::vector<std::vector<float>> blocks;
                std::vector<const float*> pointers;
                for (int ch = 0; ch < channels; ++ch) {
                    blocks.push_back(Floats(n + at, seed * 97 + ch, kind));
                    pointers.push_back(blocks.back().data());
                }
                const float scale = 1.0f / std::sqrt(static_cast<float>(channels));
                std::vector<float> want(n), got(n);
                for (int i = 0; i < n; ++i) {
                    float sum = 0.0f;
                    for (int ch = 0; ch < channels; ++ch) sum += blocks[ch][at + i];
                    want[i] = sum * scale;
                }
                kernels.mixDown(pointers.data(), channels, at, scale, got.data(), n);
                ASSERT_TRUE(SameBits(want.data(), got.data(), n * sizeof(float)))
                    << channels << " channels, n " << n << ", seed " << seed;
            }
        }
    }
}

// The vector spreading gives the bits of the plain per-bin cross-fade,
// with the leading bands of one bin taken as such or, fewer of them, as
// bands like the others.
TEST_P(PipelineKernelSet, GainSpreadingOverEveryBandTable) {
    const PipelineKernels& kernels = *GetParam();
    for (int rate : {8000, 16000, 48000}) {
        const RateConfig& config = ConfigForRate(rate);
        const int bins = config.fftSize / 2 + 1;
        for (int single : {kSingleBinBands, 0, 1, 7, 8, 9, 17}) {
            // The engine's plan of the row, and plans of fewer single bins.
            SpreadPlan fewer;
            PlanSpreading(config.bandTable, config.bandCount, single, fewer);
            const SpreadPlan& plan = single == kSingleBinBands ? SpreadPlanFor(rate) : fewer;
            for (uint32_t seed = 1; seed <= 6; ++seed) {
                const HardFloats::Kind kind = HardFloats::ForSeed(seed);
                // Gains as the engine makes them (0 .. 1) and, for the hard
                // kinds, any float at all.
                std::vector<float> gain = Floats(config.bandCount, seed + 7, kind);
                if (kind == HardFloats::kOrdinary) {
                    ans_test::TestRandom noise(seed);
                    for (float& g : gain) g = 0.5f + 0.5f * noise.Uniform();
                }
                const std::vector<float> perBin =
                    PlainBinGains(config.bandTable, config.bandCount, gain.data());
                std::vector<float> binGain(bins);
                kernels.spreadGains(plan, gain.data(), FadeFractions(rate), binGain.data());
                ASSERT_TRUE(SameBits(perBin.data(), binGain.data(), bins * sizeof(float)))
                    << "rate " << rate << ", " << single << " single, seed " << seed;
            }
        }
    }
}

// A quick sample of the exhaustive proof (ans_log_proof, a stage of
// scripts/test): one bit pattern in 65537 of each sign and every special
// value, against the plain Log and Log10.
TEST_P(PipelineKernelSet, LogarithmsOfASampleOfAllFloats) {
    std::vector<float> x;
    for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 65537) {
        const uint32_t pattern = static_cast<uint32_t>(bits);
        float v;
        std::memcpy(&v, &pattern, sizeof v);
        x.push_back(v);
    }
    for (float v : {0.0f, -0.0f, 1.0f, 10.0f, 1e-45f, 1e-38f, 3.4e38f, -1.0f, INFINITY, -INFINITY,
                    NAN, -NAN}) {
        x.push_back(v);
    }
    const struct {
        float (*plain)(float);
        void (*kernel)(const float*, float*, int);
    } logarithms[] = {{Log, GetParam()->naturalLog}, {Log10, GetParam()->decimalLog}};
    for (const auto& log : logarithms) {
        std::vector<float> want(x.size()), got(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) want[i] = log.plain(x[i]);
        log.kernel(x.data(), got.data(), static_cast<int>(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(std::memcmp(&want[i], &got[i], sizeof(float)), 0)
                << (log.plain == Log ? "log" : "log10") << " of " << x[i];
        }
    }
}

// The staging's bound, written as a float rule: silence from magnitude 2^64
// up, infinities and NaN included.
float PlainBounded(float x) {
    return std::isnan(x) || std::fabs(x) >= 0x1p64f ? 0.0f : x;
}

float FromBits(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Input for the staging: hard floats, with every eighth sample one of the
// patterns around the bound and the ends of the float range.
std::vector<float> StagingInput(std::size_t n, uint32_t seed) {
    static const uint32_t kEdges[] = {
        0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, 0x3f800000u, 0x5f7fffffu,
        0xdf7fffffu, 0x5f800000u, 0xdf800000u, 0x5f800001u, 0x7f7fffffu, 0xff7fffffu,
        0x7f800000u, 0xff800000u, 0x7f800001u, 0x7fc00000u, 0xffc00000u, 0x7fffffffu,
        0xffffffffu, 0x5effffffu, 0x1f800000u, 0x9f800000u};
    std::vector<float> x = Floats(n, seed, HardFloats::ForSeed(seed % 6 + 1));
    ans_test::TestRandom pick(seed + 1000);
    for (std::size_t i = 0; i < n; i += 8) {
        x[i] = FromBits(kEdges[pick.Next() % (sizeof kEdges / sizeof kEdges[0])]);
    }
    return x;
}

const int kChannelCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 32};
const int kBlockLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 80, 160, 481};

// Arrays of `channels` blocks of at + n floats, filled with a marker, and
// their pointers.
struct ChannelBlocks {
    ChannelBlocks(int channels, int size, float fill)
        : data(static_cast<std::size_t>(channels), std::vector<float>(size, fill)) {
        for (auto& block : data) pointers.push_back(block.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Splitting the interleaved block into the channels' arrays: each sample
// bounded in place of its channel, nothing written outside [at, at + n).
TEST_P(PipelineKernelSet, DeinterleaveOfEveryChannelCountWithTheBound) {
    const PipelineKernels& kernels = *GetParam();
    for (int channels : kChannelCounts) {
        for (int n : kBlockLengths) {
            const int at = n % 3;
            const std::vector<float> input = StagingInput(static_cast<std::size_t>(n) * channels,
                                                          static_cast<uint32_t>(channels * 31 + n));
            ChannelBlocks got(channels, at + n + 2, 7.0f);
            kernels.deinterleave(input.data(), channels, got.pointers.data(), at, n);
            for (int ch = 0; ch < channels; ++ch) {
                std::vector<float> want(at + n + 2, 7.0f);
                for (int i = 0; i < n; ++i)
                    want[at + i] = PlainBounded(input[static_cast<std::size_t>(i) * channels + ch]);
                ASSERT_TRUE(ans_test::BitEqual(want, got.data[ch]))
                    << channels << " channels, n " << n << ", channel " << ch;
            }
        }
    }
}

// A sample of all floats, one bit pattern in 65537, and every pattern within
// 2^12 of the bound and of the infinities, through the vector path of every
// channel layout (1, 2 and 4 channels).
TEST_P(PipelineKernelSet, DeinterleaveBoundOverASampleOfAllFloats) {
    std::vector<float> x;
    for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 65537)
        x.push_back(FromBits(static_cast<uint32_t>(bits)));
    for (uint32_t sign : {0u, 0x80000000u}) {
        for (uint32_t d = 0; d < 4096; ++d) {
            for (uint32_t centre : {0x5f800000u, 0x7f800000u})
                x.push_back(FromBits(sign | (centre - 2048 + d)));
        }
    }
    x.resize(x.size() - x.size() % 4);
    for (int channels : {1, 2, 4}) {
        const int n = static_cast<int>(x.size()) / channels;
        ChannelBlocks got(channels, n, 7.0f);
        GetParam()->deinterleave(x.data(), channels, got.pointers.data(), 0, n);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const float out = got.data[i % channels][i / channels];
            const float want = PlainBounded(x[i]);
            ASSERT_EQ(std::memcmp(&want, &out, sizeof out), 0)
                << channels << " channels, x " << x[i] << ", sample " << i;
        }
    }
}

// The output: the channels' blocks interleaved, alone and added to what the
// output holds (the sum output + block, whose NaNs need only be NaNs), with
// every sample of the block written and nothing around it.
TEST_P(PipelineKernelSet, InterleaveAndAddOfEveryChannelCount) {
    const PipelineKernels& kernels = *GetParam();
    for (int channels : kChannelCounts) {
        for (int n : kBlockLengths) {
            for (uint32_t seed = 1; seed <= 6; ++seed) {
                const HardFloats::Kind kind = HardFloats::ForSeed(seed);
                const int at = seed % 3;
                const std::size_t total = static_cast<std::size_t>(n) * channels;
                ChannelBlocks blocks(channels, at + n, 0.0f);
                for (int ch = 0; ch < channels; ++ch)
                    blocks.data[ch] = Floats(at + n, seed * 131 + ch, kind);
                std::vector<const float*> from;
                for (const auto& block : blocks.data) from.push_back(block.data());
                // The block inside a larger buffer, a marker on each side.
                const std::vector<float> before = Floats(total + 2, seed + 77, kind);
                std::vector<float> want = before, got = before;
                for (int ch = 0; ch < channels; ++ch) {
                    for (int i = 0; i < n; ++i)
                        want[1 + static_cast<std::size_t>(i) * channels + ch] =
                            blocks.data[ch][at + i];
                }
                kernels.interleave(from.data(), channels, at, got.data() + 1, n);
                ASSERT_TRUE(ans_test::BitEqual(want, got))
                    << "interleave, " << channels << " channels, n " << n;

                want = before;
                got = before;
                for (int ch = 0; ch < channels; ++ch) {
                    for (int i = 0; i < n; ++i) {
                        float& out = want[1 + static_cast<std::size_t>(i) * channels + ch];
                        out = out + blocks.data[ch][at + i];
                    }
                }
                kernels.addInterleaved(from.data(), channels, at, got.data() + 1, n);
                ASSERT_TRUE(SameBits(want.data(), got.data(), want.size() * sizeof(float)))
                    << "add, " << channels << " channels, n " << n << ", seed " << seed;
                ASSERT_TRUE(
                    ans_test::BitEqual({want.front(), want.back()}, {got.front(), got.back()}))
                    << "add: outside the block, " << channels << " channels, n " << n;
            }
        }
    }
}

// The registry pairs the tables: each set's pipeline kernels exist exactly
// where its transforms do, and each table is the one of the set asked for.
TEST(KernelRegistry, PairsThePipelineTablesWithTheTransforms) {
    for (KernelSet set : kKernelSets) {
        const VectorKernels* transforms = KernelsFor(set);
        const PipelineKernels* pipeline = PipelineKernelsFor(set);
        ASSERT_EQ(transforms == nullptr, pipeline == nullptr) << static_cast<int>(set);
        if (pipeline == nullptr) continue;
        EXPECT_EQ(transforms->set, set);
        EXPECT_EQ(pipeline->set, set);
        EXPECT_STREQ(pipeline->name, transforms->name);
    }
    ASSERT_NE(KernelsFor(KernelSet::kPortable), nullptr);
    EXPECT_EQ(ActivePipelineKernels().set, ActiveKernels().set);
}

INSTANTIATE_TEST_SUITE_P(KernelSets, PipelineKernelSet,
                         ::testing::ValuesIn(ans_test::PipelineKernelSets()),
                         ans_test::KernelSetName<PipelineKernels>);

}  // namespace
