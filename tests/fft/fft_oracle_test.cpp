// The library's transforms against their plain forms, bit for bit.
#include <gtest/gtest.h>

#include <vector>

#include "fft/fft.h"
#include "fft/plain_fft.h"

namespace {

using ans_test::HardFloats;

TEST(CFFTOracle, EveryOrderDirectionAndKindOfInputGivesThePlainBits) {
    for (int order = 0; order <= 11; ++order) {
        const std::size_t n = std::size_t{1} << order;
        CFFT fft(order);
        ASSERT_TRUE(fft.IsReady());
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            HardFloats source(seed * 31 + order, seed == 6);
            std::vector<Complex> x(n), want(n), got(n);
            for (Complex& v : x) v = {source.Next(), source.Next()};
            for (bool inverse : {false, true}) {
                ans_test::PlainComplexFft(order, x.data(), want.data(), inverse);
                fft.Transform(x.data(), got.data(), inverse);
                ASSERT_TRUE(ans_test::SameBits(want.data(), got.data(), n * sizeof(Complex)))
                    << "order " << order << " seed " << seed << " inverse " << inverse;
            }
        }
    }
}

TEST(CFFTOracle, RepeatedCallsAndInPlaceCallsKeepThePlainBits) {
    const int order = 9;
    const std::size_t n = 512;
    CFFT fft(order);
    HardFloats source(77);
    std::vector<Complex> x(n), want(n);
    for (int call = 0; call < 4; ++call) {
        for (Complex& v : x) v = {source.Next(), source.Next()};
        ans_test::PlainComplexFft(order, x.data(), want.data(), call % 2 == 1);
        fft.Transform(x.data(), x.data(), call % 2 == 1);
        ASSERT_TRUE(ans_test::SameBits(want.data(), x.data(), n * sizeof(Complex))) << "call " << call;
    }
}

}  // namespace
