// The real FFT's windowed forms, with every kernel set, against the plain
// sequence they replace (window the frame and zero-pad it, transform;
// apply the gains, transform back, window and scale), bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fft/plain_fft.h"
#include "fft/real_fft.h"
#include "fft/transform_tables.h"

namespace {

using ans_test::HardFloats;
using ans_test::SameBits;

// Random floats of one kind (seeds 1..6, HardFloats::ForSeed) or, for seed
// 7, the values at the edges of the engine's range: zeros of both signs,
// subnormals, the smallest normals and magnitudes just below 2^64.
std::vector<float> Floats(std::size_t n, uint32_t seed) {
    HardFloats source(seed * 101 + static_cast<uint32_t>(n), HardFloats::ForSeed(seed));
    static const float kEdges[] = {0.0f,     -0.0f,    std::numeric_limits<float>::denorm_min(),
                                   -1e-40f,  1.2e-38f, 0x1.fffffep63f,
                                   -0x1p63f, 1.0f};
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = source.Next();
        x[i] = seed == 7 && i % 3 != 0 ? kEdges[i % 8] : v;
    }
    return x;
}

// Pair counts around every vector width (1, 4, 8) and the engine's blocks,
// those that fit in m.
std::vector<int> PairCounts(int m) {
    std::vector<int> counts;
    for (int pairs : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 80, 128, 160, 441, 480}) {
        if (pairs <= m) counts.push_back(pairs);
    }
    for (int pairs : {m - 1, m}) {
        if (pairs > 17 && pairs != 80 && pairs != 128 && pairs != 160) counts.push_back(pairs);
    }
    return counts;
}

class WindowedFft : public ::testing::TestWithParam<const VectorKernels*> {};

TEST_P(WindowedFft, ForwardOfEveryLengthCountAndKindOfInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int order = 1; order <= kMaxFftOrder + 1; ++order) {
        const int l = 1 << order, m = l / 2;
        const CRealFFT fft(order, *GetParam());
        ASSERT_TRUE(fft.IsReady());
        const ans_test::PlainRealFft plain(order);
        for (int pairs : PairCounts(m)) {
            for (uint32_t seed = 1; seed <= 7; ++seed) {
                const int count = 2 * pairs;
                const std::vector<float> window = Floats(count, seed), x = Floats(count, seed + 9);
                std::vector<float> frame(l, 0.0f);
                for (int i = 0; i < count; ++i) frame[i] = window[i] * x[i];
                std::vector<Complex> want(m + 1);
                plain.Forward(frame.data(), want.data());
                // The work arrays start as NaN: the load must write all of
                // its buffer, padding included.
                std::vector<Complex> got(m + 1, Complex{nan, nan});
                std::vector<float> scratch(l, nan);
                fft.ForwardWindowed(window.data(), x.data(), count, got.data(), scratch.data());
                ASSERT_TRUE(SameBits(want.data(), got.data(), (m + 1) * sizeof(Complex)))
                    << "order " << order << " pairs " << pairs << " seed " << seed;
            }
        }
    }
}

// With an overlap-add in the last store, the first `added` samples go to
// output + sample and only the others to the frame: none, the engine's
// half (odd or even), all but one, all.
std::vector<int> AddedCounts(int count) {
    std::vector<int> added = {0};
    for (int a : {count / 2, count - 1, count}) {
        if (a > added.back()) added.push_back(a);
    }
    return added;
}

TEST_P(WindowedFft, InverseOfEveryLengthCountAndKindOfInput) {
    for (int order = 1; order <= kMaxFftOrder + 1; ++order) {
        const int l = 1 << order, m = l / 2;
        const CRealFFT fft(order, *GetParam());
        const ans_test::PlainRealFft plain(order);
        for (int pairs : PairCounts(m)) {
            for (uint32_t seed = 1; seed <= 7; ++seed) {
                const int count = 2 * pairs;
                const std::vector<float> window = Floats(count, seed), values = Floats(l + 2, seed);
                std::vector<float> gain = Floats(m + 1, seed + 3);
                const float scale = 1.0f / static_cast<float>(l);
                std::vector<Complex> bins(m + 1), gained(m + 1);
                for (int j = 0; j <= m; ++j) {
                    bins[j] = {values[2 * j], values[2 * j + 1]};
                    gained[j] = {bins[j].re * gain[j], bins[j].im * gain[j]};
                }
                std::vector<float> frame(l);
                plain.Inverse(gained.data(), frame.data());
                std::vector<float> want(count);
                for (int i = 0; i < count; ++i) want[i] = (window[i] * scale) * frame[i];
                // The block the first samples are added to, a marker after it.
                const std::vector<float> before = Floats(count + 1, seed + 5);

                // The gains in an array of their own, and in the scratch.
                for (bool inScratch : {false, true}) {
                    for (int added : AddedCounts(count)) {
                        std::vector<Complex> spectrum = bins;
                        std::vector<float> scratch(l, std::numeric_limits<float>::quiet_NaN());
                        if (inScratch) std::copy(gain.begin(), gain.end(), scratch.begin());
                        const float* g = inScratch ? scratch.data() : gain.data();
                        std::vector<float> output = before, wantOutput = before;
                        for (int i = 0; i < added; ++i) wantOutput[i] = before[i] + want[i];
                        const float* got =
                            fft.InverseWindowed(spectrum.data(), g, window.data(), scale, count,
                                                scratch.data(), output.data(), added);
                        ASSERT_EQ(got, fft.FrameOf(spectrum.data(), scratch.data()));
                        ASSERT_TRUE(SameBits(want.data() + added, got + added,
                                             (count - added) * sizeof(float)) &&
                                    SameBits(wantOutput.data(), output.data(),
                                             output.size() * sizeof(float)))
                            << "order " << order << " pairs " << pairs << " seed " << seed
                            << " gains in the scratch " << inScratch << " added " << added;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KernelSets, WindowedFft, ::testing::ValuesIn(ans_test::KernelSets()),
                         ans_test::KernelSetName<VectorKernels>);

}  // namespace
