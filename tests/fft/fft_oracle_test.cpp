// The library's transforms, with every kernel set, against their plain
// forms, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "fft/fft.h"
#include "fft/plain_fft.h"
#include "fft/real_fft.h"
#include "fft/transform_tables.h"

namespace {

using ans_test::HardFloats;
using ans_test::SameBits;

// The parameter points to one set of kernels, so every TEST_P below runs once for each set that
// the instantiation at the end supplies.
class FftOracle : public ::testing::TestWithParam<const VectorKernels*> {};

// The stages one radix-2 pass at a time between the two buffers, on the
// library's twiddle tables: the form the kernels' grouped passes replace.
// Returns the buffer holding the result.
int PlainStages(int order, const float* twRe, const float* twIm, std::vector<float> (&re)[2],
                std::vector<float> (&im)[2]) {
    // Stage t uses half / s twiddles, stored one stage after another. For n = 8 the offsets are 0,
    // 4 and 6, for 4, 2 and 1 factors.
    const uint32_t n = 1u << order, half = n / 2;
    for (int t = 0; t < order; ++t) {
        const uint32_t s = 1u << t, offset = n - (n >> t);
        // The input must be in buffer 0. Each stage reads one buffer and writes the other, so no
        // value is overwritten before it has been read.
        const float* xRe = re[t % 2].data();
        const float* xIm = im[t % 2].data();
        float* yRe = re[1 - t % 2].data();
        float* yIm = im[1 - t % 2].data();
        for (uint32_t p = 0; p < half / s; ++p) {
            const float wRe = twRe[offset + p], wIm = twIm[offset + p];
            for (uint32_t q = 0; q < s; ++q) {
                // Inputs lie half the array apart and outputs s apart, which leaves the final
                // result in natural order without a bit-reversal pass. For n = 8, t = 1, p = 1, q
                // = 0, elements 2 and 6 go to 4 and 6.
                const uint32_t a = s * p + q, lo = 2 * s * p + q;
                const float uRe = xRe[a], uIm = xIm[a], vRe = xRe[a + half], vIm = xIm[a + half];
                yRe[lo] = uRe + vRe;
                yIm[lo] = uIm + vIm;
                // The order of these operations matters: results are compared bit for bit, so
                // regrouping them or fusing a multiply with an add could change the last bit.
                const float eRe = uRe - vRe, eIm = uIm - vIm;
                yRe[lo + s] = eRe * wRe - eIm * wIm;
                yIm[lo + s] = eRe * wIm + eIm * wRe;
            }
        }
    }
    // An odd number of stages ends in buffer 1, an even number in buffer 0. Order 0 runs no stage
    // and leaves its single value where it was.
    return order % 2;
}

// Edge values mixed into random ones: zeros of both signs, the smallest
// subnormals and normals, and magnitudes up to just below 2^64, whose
// products with the twiddles and sums over the stages overflow.
class EdgeFloats {
  public:
    explicit EdgeFloats(uint32_t seed) : m_noise(seed) {}
    float Next() {
        using Limits = std::numeric_limits<float>;
        // 0x1.fffffcp-127f is the largest subnormal and 0x1.fffffep63f the largest float below
        // 2^64. Limits::max() lies far above that, and adding it to itself already gives infinity.
        static constexpr std::array<float, 8> kEdges = {
            0.0f,    Limits::denorm_min(), 0x1.fffffcp-127f, Limits::min(), 1.0f,
            0x1p63f, 0x1.fffffep63f,       Limits::max()};
        const float pick = m_noise.Uniform();
        const float sign = m_noise.Uniform() < 0.0f ? -1.0f : 1.0f;
        // The sign of pick chooses between the table and a scaled random value, and its size
        // chooses the entry or the exponent. A pick of -0.5 takes index 4, which is 1.0f; a pick
        // of 0.5 multiplies a fresh draw by 2^32.
        if (pick < 0.0f) return sign * kEdges[static_cast<std::size_t>(-pick * kEdges.size())];
        return std::ldexp(m_noise.Uniform(), static_cast<int>(pick * 64.0f));
    }

  private:
    ans_test::TestRandom m_noise;
};

TEST_P(FftOracle, GroupedStagesMatchOneStageAtATimeForEveryOrder) {
    // Guards after each array catch a pass that writes past its end; the
    // buffer not holding the input starts as NaN so that reading it shows.
    const std::size_t guard = 16;
    const float sentinel = 12345.678f;
    for (int order = 0; order <= kMaxFftOrder; ++order) {
        const std::size_t n = std::size_t{1} << order;
        for (bool inverse : {false, true}) {
            // One table per order holds four runs of n floats: forward real, forward imaginary,
            // inverse real, inverse imaginary. For n = 8 the inverse parts start at 16 and 24.
            const float* twRe = FftTwiddles(order) + (inverse ? 2 * n : 0);
            const float* twIm = twRe + n;
            for (uint32_t seed = 1; seed <= 8; ++seed) {
                HardFloats hard(seed * 13 + order, HardFloats::ForSeed(seed));
                EdgeFloats edge(seed * 7 + order);
                std::vector<float> wantRe[2], wantIm[2], gotRe[2], gotIm[2];
                for (int b = 0; b < 2; ++b) {
                    const float fill = b == 0 ? 0.0f : std::numeric_limits<float>::quiet_NaN();
                    wantRe[b].assign(n, fill);
                    wantIm[b].assign(n, fill);
                    gotRe[b].assign(n + guard, sentinel);
                    gotIm[b].assign(n + guard, sentinel);
                    std::fill_n(gotRe[b].begin(), n, fill);
                    std::fill_n(gotIm[b].begin(), n, fill);
                }
                for (std::size_t k = 0; k < n; ++k) {
                    // Both sides get the same draws. Seeds 1 to 6 use HardFloats, 7 and 8 the edge
                    // values.
                    wantRe[0][k] = gotRe[0][k] = seed <= 6 ? hard.Next() : edge.Next();
                    wantIm[0][k] = gotIm[0][k] = seed <= 6 ? hard.Next() : edge.Next();
                }
                const int result = PlainStages(order, twRe, twIm, wantRe, wantIm);
                float* const re[2] = {gotRe[0].data(), gotRe[1].data()};
                float* const im[2] = {gotIm[0].data(), gotIm[1].data()};
                GetParam()->fftStages(re, im, twRe, twIm, order);
                const std::size_t bytes = n * sizeof(float);
                // The kernel's output is read from the buffer PlainStages ended in, so a kernel
                // that merges several stages into one pass must still finish in buffer order % 2.
                // What it leaves in the other buffer is not compared.
                ASSERT_TRUE(SameBits(wantRe[result].data(), gotRe[result].data(), bytes) &&
                            SameBits(wantIm[result].data(), gotIm[result].data(), bytes))
                    << "order " << order << " inverse " << inverse << " seed " << seed;
                // Guards are checked on both buffers, since passes write to each of them in turn.
                for (int b = 0; b < 2; ++b) {
                    for (std::size_t k = n; k < n + guard; ++k) {
                        ASSERT_EQ(gotRe[b][k], sentinel) << "order " << order << " buffer " << b;
                        ASSERT_EQ(gotIm[b][k], sentinel) << "order " << order << " buffer " << b;
                    }
                }
            }
        }
    }
}

TEST_P(FftOracle, ComplexTransformOfEveryOrderDirectionAndKindOfInput) {
    for (int order = 0; order <= kMaxFftOrder; ++order) {
        const std::size_t n = std::size_t{1} << order;
        CFFT fft(order, *GetParam());
        ASSERT_TRUE(fft.IsReady());
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            HardFloats source(seed * 31 + order, HardFloats::ForSeed(seed));
            std::vector<Complex> x(n), want(n), got(n);
            for (Complex& v : x) v = {source.Next(), source.Next()};
            // Input and output are separate here, so the same x serves both directions.
            for (bool inverse : {false, true}) {
                ans_test::PlainComplexFft(order, x.data(), want.data(), inverse);
                fft.Transform(x.data(), got.data(), inverse);
                ASSERT_TRUE(SameBits(want.data(), got.data(), n * sizeof(Complex)))
                    << "order " << order << " seed " << seed << " inverse " << inverse;
            }
        }
    }
}

TEST_P(FftOracle, RepeatedAndInPlaceComplexTransforms) {
    const int order = 9;
    const std::size_t n = 512;
    CFFT fft(order, *GetParam());
    HardFloats source(77);
    std::vector<Complex> x(n), want(n);
    // One object serves all four calls, forward and inverse by turns, so state left behind by an
    // earlier call would show up in a later one.
    for (int call = 0; call < 4; ++call) {
        for (Complex& v : x) v = {source.Next(), source.Next()};
        // The expected result has to be computed first, because the in-place call overwrites x.
        ans_test::PlainComplexFft(order, x.data(), want.data(), call % 2 == 1);
        fft.Transform(x.data(), x.data(), call % 2 == 1);
        ASSERT_TRUE(SameBits(want.data(), x.data(), n * sizeof(Complex))) << "call " << call;
    }
}

TEST_P(FftOracle, RealTransformsOfEveryOrderAndKindOfInput) {
    for (int order = 1; order <= 11; ++order) {
        // A real frame of l samples has m + 1 distinct bins, the rest being conjugates: 8 samples
        // give 5 bins. The caller provides l floats of scratch for both directions.
        const int l = 1 << order, m = l / 2;
        CRealFFT fft(order, *GetParam());
        ASSERT_TRUE(fft.IsReady());
        const ans_test::PlainRealFft plain(order);
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            HardFloats source(seed * 17 + order, HardFloats::ForSeed(seed));
            std::vector<float> frame(l), wantFrame(l), gotFrame(l), scratch(l);
            for (float& v : frame) v = source.Next();
            std::vector<Complex> want(m + 1), got(m + 1), bins(m + 1);
            plain.Forward(frame.data(), want.data());
            fft.Forward(frame.data(), got.data(), scratch.data());
            ASSERT_TRUE(SameBits(want.data(), got.data(), (m + 1) * sizeof(Complex)))
                << "forward, order " << order << " seed " << seed;

            // These bins are drawn at random instead of taken from Forward, so bins 0 and m also
            // carry imaginary parts, which the spectrum of a real frame does not have. The inverse
            // must treat them as the plain form does.
            for (Complex& v : bins) v = {source.Next(), source.Next()};
            plain.Inverse(bins.data(), wantFrame.data());
            fft.Inverse(bins.data(), gotFrame.data(), scratch.data());
            ASSERT_TRUE(SameBits(wantFrame.data(), gotFrame.data(), l * sizeof(float)))
                << "inverse, order " << order << " seed " << seed;
        }
    }
}

// Naming the instances after their kernel set makes a failure show which set caused it.
INSTANTIATE_TEST_SUITE_P(KernelSets, FftOracle, ::testing::ValuesIn(ans_test::KernelSets()),
                         ans_test::KernelSetName<VectorKernels>);

}  // namespace
