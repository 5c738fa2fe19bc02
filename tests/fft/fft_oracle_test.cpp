// The library's transforms, with every kernel set, against their plain
// forms, bit for bit.
#include <gtest/gtest.h>

#include <vector>

#include "fft/fft.h"
#include "fft/plain_fft.h"
#include "fft/real_fft.h"

namespace {

using ans_test::HardFloats;
using ans_test::SameBits;

class FftOracle : public ::testing::TestWithParam<const VectorKernels*> {};

TEST_P(FftOracle, ComplexTransformOfEveryOrderDirectionAndKindOfInput) {
    for (int order = 0; order <= 11; ++order) {
        const std::size_t n = std::size_t{1} << order;
        CFFT fft(order, *GetParam());
        ASSERT_TRUE(fft.IsReady());
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            HardFloats source(seed * 31 + order, HardFloats::ForSeed(seed));
            std::vector<Complex> x(n), want(n), got(n);
            for (Complex& v : x) v = {source.Next(), source.Next()};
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
    for (int call = 0; call < 4; ++call) {
        for (Complex& v : x) v = {source.Next(), source.Next()};
        ans_test::PlainComplexFft(order, x.data(), want.data(), call % 2 == 1);
        fft.Transform(x.data(), x.data(), call % 2 == 1);
        ASSERT_TRUE(SameBits(want.data(), x.data(), n * sizeof(Complex))) << "call " << call;
    }
}

TEST_P(FftOracle, RealTransformsOfEveryOrderAndKindOfInput) {
    for (int order = 1; order <= 11; ++order) {
        const int l = 1 << order, m = l / 2;
        CRealFFT fft(order, *GetParam());
        ASSERT_TRUE(fft.IsReady());
        const ans_test::PlainRealFft plain(order);
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            HardFloats source(seed * 17 + order, HardFloats::ForSeed(seed));
            std::vector<float> frame(l), wantFrame(l), gotFrame(l);
            for (float& v : frame) v = source.Next();
            std::vector<Complex> want(m + 1), got(m + 1), bins(m + 1);
            plain.Forward(frame.data(), want.data());
            fft.Forward(frame.data(), got.data());
            ASSERT_TRUE(SameBits(want.data(), got.data(), (m + 1) * sizeof(Complex)))
                << "forward, order " << order << " seed " << seed;

            for (Complex& v : bins) v = {source.Next(), source.Next()};
            plain.Inverse(bins.data(), wantFrame.data());
            fft.Inverse(bins.data(), gotFrame.data());
            ASSERT_TRUE(SameBits(wantFrame.data(), gotFrame.data(), l * sizeof(float)))
                << "inverse, order " << order << " seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KernelSets, FftOracle, ::testing::ValuesIn(ans_test::KernelSets()),
                         ans_test::KernelSetName<VectorKernels>);

}  // namespace
