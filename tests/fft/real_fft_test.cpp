/*
 * Checks the real FFT against a double-precision DFT sum and against results known in advance:
 * round trips, constant and alternating frames, and spectra with a single bin set. These cases run
 * once for each listed order, with a fixture that derives the length and owns the work buffer
 * passed to each transform. One further case covers the lookup tables and the largest orders the
 * transforms accept.
 */
#include "fft/real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fft/fft.h"
#include "fft/pi.h"
#include "fft/transform_tables.h"
#include "oracle_support.h"

namespace {

// The seed fixes the generator's start, so each test names its own and a failure can be repeated.
std::vector<float> RandomFrame(int n, uint32_t seed) {
    ans_test::TestRandom noise(seed);
    std::vector<float> x(n);
    for (float& v : x) v = noise.Uniform();
    return x;
}

class RealFftOrders : public ::testing::TestWithParam<int> {
  protected:
    int L() const { return 1 << GetParam(); }
    // Holds L floats, sized from the parameter when the fixture is built, so each test gets a
    // buffer of its own.
    std::vector<float> scratch = std::vector<float>(static_cast<std::size_t>(1) << GetParam());
};

TEST_P(RealFftOrders, ForwardMatchesPlainDft) {
    const int l = L(), m = l / 2;
    CRealFFT fft(GetParam());
    ASSERT_TRUE(fft.IsReady());
    const std::vector<float> x = RandomFrame(l, 3);
    std::vector<Complex> spectrum(m + 1);
    fft.Forward(x.data(), spectrum.data(), scratch.data());
    for (int k = 0; k <= m; ++k) {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < l; ++n) {
            // Whole turns are removed in integers, which keeps the angle small and precise: for l
            // = 256, k = 3 and n = 100, 300 becomes 44.
            const double angle = -2.0 * kPi * static_cast<double>((k * n) % l) / l;
            re += x[n] * std::cos(angle);
            im += x[n] * std::sin(angle);
        }
        ASSERT_NEAR(spectrum[k].re, re, 2e-4) << "bin " << k;
        ASSERT_NEAR(spectrum[k].im, im, 2e-4) << "bin " << k;
    }
    // These two must be exactly zero, not just close, because a real frame has no imaginary part
    // at either end bin.
    EXPECT_EQ(spectrum[0].im, 0.0f);
    EXPECT_EQ(spectrum[m].im, 0.0f);
}

TEST_P(RealFftOrders, InverseOfForwardIsLTimesTheFrame) {
    const int l = L();
    CRealFFT fft(GetParam());
    const std::vector<float> x = RandomFrame(l, 4);
    std::vector<Complex> spectrum(l / 2 + 1);
    std::vector<float> y(l);
    fft.Forward(x.data(), spectrum.data(), scratch.data());
    fft.Inverse(spectrum.data(), y.data(), scratch.data());
    // The transforms do not scale, so the error bound grows with l as well: 0.128 for l = 256.
    for (int n = 0; n < l; ++n) ASSERT_NEAR(y[n], l * x[n], 5e-4 * l) << n;
}

TEST_P(RealFftOrders, ConstantAndAlternatingFrames) {
    const int l = L(), m = l / 2;
    CRealFFT fft(GetParam());
    std::vector<float> constant(l, 0.5f), alternating(l);
    for (int n = 0; n < l; ++n) alternating[n] = (n % 2 == 0) ? 1.0f : -1.0f;
    std::vector<Complex> spectrum(m + 1);

    fft.Forward(constant.data(), spectrum.data(), scratch.data());
    // A constant frame has only a DC bin, the sum of its samples: 0.5 * 256 = 128 for l = 256.
    EXPECT_FLOAT_EQ(spectrum[0].re, 0.5f * l);
    for (int k = 1; k <= m; ++k) {
        EXPECT_NEAR(spectrum[k].re, 0.0f, 1e-4f);
        EXPECT_NEAR(spectrum[k].im, 0.0f, 1e-4f);
    }
    fft.Forward(alternating.data(), spectrum.data(), scratch.data());
    // Alternating signs are the Nyquist cosine, so all the energy lands in bin m and the loop
    // below stops short of it.
    EXPECT_FLOAT_EQ(spectrum[m].re, static_cast<float>(l));
    for (int k = 0; k < m; ++k) {
        EXPECT_NEAR(spectrum[k].re, 0.0f, 1e-4f);
        EXPECT_NEAR(spectrum[k].im, 0.0f, 1e-4f);
    }
}

TEST_P(RealFftOrders, SingleBinSpectraInvert) {
    const int l = L(), m = l / 2;
    CRealFFT fft(GetParam());
    std::vector<float> y(l);
    for (int bin : {0, m}) {
        std::vector<Complex> spectrum(m + 1, Complex{0.0f, 0.0f});
        spectrum[bin] = {1.0f, 0.0f};
        fft.Inverse(spectrum.data(), y.data(), scratch.data());
        for (int n = 0; n < l; ++n) {
            // The end bins have no mirrored partner, so a value of 1 gives samples of size 1
            // rather than 2; bin m flips the sign on odd n.
            const float expected = (bin == 0 || n % 2 == 0) ? 1.0f : -1.0f;
            ASSERT_NEAR(y[n], expected, 1e-5f) << "bin " << bin << " n " << n;
        }
    }
}

TEST_P(RealFftOrders, InverseIgnoresImaginaryPartsOfDcAndNyquist) {
    const int l = L(), m = l / 2;
    CRealFFT fft(GetParam());
    std::vector<Complex> spectrum(m + 1);
    fft.Forward(RandomFrame(l, 8).data(), spectrum.data(), scratch.data());
    std::vector<float> plain(l), changed(l);
    fft.Inverse(spectrum.data(), plain.data(), scratch.data());
    spectrum[0].im = 123.0f;
    spectrum[m].im = -7.0f;
    // Runs on the same spectrum again, so bit equality also relies on the first inverse leaving
    // the other bins as they were.
    fft.Inverse(spectrum.data(), changed.data(), scratch.data());
    EXPECT_TRUE(ans_test::BitEqual(plain, changed));
}

// Every transform of a length reads the one shared table; beyond the tables
// a transform reports that it is not ready instead of reading past them.
TEST(TransformTables, SharedPerLengthAndBounded) {
    EXPECT_EQ(FftTwiddles(9), FftTwiddles(9));
    EXPECT_NE(FftTwiddles(8), FftTwiddles(9));
    EXPECT_EQ(RecombinationTable(9), RecombinationTable(9));
    EXPECT_EQ(FftTwiddles(kMaxFftOrder + 1), nullptr);
    EXPECT_EQ(RecombinationTable(-1), nullptr);
    EXPECT_FALSE(CFFT(kMaxFftOrder + 1).IsReady());
    EXPECT_FALSE(CRealFFT(kMaxFftOrder + 2).IsReady());
    // A real transform runs a complex one of half the length, so it reaches one order further than
    // CFFT does.
    EXPECT_TRUE(CRealFFT(kMaxFftOrder + 1).IsReady());
}

// The values are orders, giving frames of 256, 512 and 1024 samples.
INSTANTIATE_TEST_SUITE_P(Lengths, RealFftOrders, ::testing::Values(8, 9, 10));

}  // namespace
