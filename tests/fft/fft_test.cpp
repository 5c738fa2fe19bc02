/*
 * Checks the complex transform against mathematics instead of against another fast algorithm. A
 * direct double-precision sum gives the reference for random signals, and impulses and a round
 * trip test sign and scaling on their own. These comparisons allow for float rounding, while the
 * in-place test demands identical bits. The last test covers the bit reversal of the plain
 * transform used as a reference elsewhere.
 */
#include "fft/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "fft/pi.h"
#include "fft/plain_fft.h"
#include "oracle_support.h"

namespace {

using Spectrum = std::vector<std::complex<double>>;

// Sums the definition directly in n * n steps. A sign of -1 is the forward direction and +1 the
// inverse; neither is divided by n.
Spectrum PlainDft(const std::vector<Complex>& x, double sign) {
    const std::size_t n = x.size();
    Spectrum out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t m = 0; m < n; ++m) {
            // Reducing k * m modulo n keeps the angle within one turn, where sine and cosine lose
            // no accuracy to large arguments. For n = 1024 and k = m = 1023 the factor is 1, not
            // 1046529.
            const double angle = sign * 2.0 * kPi * static_cast<double>((k * m) % n) / n;
            sum += std::complex<double>(x[m].re, x[m].im) * std::polar(1.0, angle);
        }
        out[k] = sum;
    }
    return out;
}

std::vector<Complex> RandomSignal(std::size_t n, uint32_t seed) {
    ans_test::TestRandom noise(seed);
    std::vector<Complex> x(n);
    for (Complex& v : x) v = {noise.Uniform(), noise.Uniform()};
    return x;
}

TEST(CFFT, MatchesPlainDftForEveryOrder) {
    for (int order = 0; order <= 10; ++order) {
        const std::size_t n = std::size_t{1} << order;
        CFFT fft(order);
        ASSERT_TRUE(fft.IsReady());
        const std::vector<Complex> x = RandomSignal(n, 100 + order);
        for (bool inverse : {false, true}) {
            std::vector<Complex> y(n);
            fft.Transform(x.data(), y.data(), inverse);
            const Spectrum ref = PlainDft(x, inverse ? 1.0 : -1.0);
            // The running twiddle recurrence adds error per step: allow a few
            // parts per million of the output's magnitude, times log n.
            const double tolerance = 2e-6 * std::sqrt(static_cast<double>(n)) * (order + 1);
            for (std::size_t k = 0; k < n; ++k) {
                ASSERT_NEAR(y[k].re, ref[k].real(), tolerance) << "order " << order << " k " << k;
                ASSERT_NEAR(y[k].im, ref[k].imag(), tolerance) << "order " << order << " k " << k;
            }
        }
    }
}

TEST(CFFT, ImpulsesTransformToPureExponentials) {
    const int order = 6;
    const std::size_t n = 64;
    CFFT fft(order);
    // An impulse at 0 gives 1 in every bin in both directions. Only the one at 1 tells them apart:
    // bin 16 is -i forward and +i inverse.
    for (std::size_t at : {std::size_t{0}, std::size_t{1}}) {
        std::vector<Complex> x(n, Complex{0.0f, 0.0f}), y(n);
        x[at] = {1.0f, 0.0f};
        for (bool inverse : {false, true}) {
            fft.Transform(x.data(), y.data(), inverse);
            const double sign = inverse ? 1.0 : -1.0;
            for (std::size_t k = 0; k < n; ++k) {
                const double angle = sign * 2.0 * kPi * static_cast<double>(k * at) / n;
                EXPECT_NEAR(y[k].re, std::cos(angle), 2e-6);
                EXPECT_NEAR(y[k].im, std::sin(angle), 2e-6);
            }
        }
    }
}

TEST(CFFT, ForwardThenInverseGivesNTimesTheInput) {
    CFFT fft(9);
    const std::vector<Complex> x = RandomSignal(512, 5);
    std::vector<Complex> y(512), z(512);
    fft.Forward(x.data(), y.data());
    // Neither direction scales, so the round trip multiplies by 512; a caller who wants the input
    // back has to divide.
    fft.Inverse(y.data(), z.data());
    for (std::size_t k = 0; k < 512; ++k) {
        EXPECT_NEAR(z[k].re, 512.0 * x[k].re, 5e-3);
        EXPECT_NEAR(z[k].im, 512.0 * x[k].im, 5e-3);
    }
}

TEST(CFFT, InPlaceEqualsOutOfPlaceBitForBit) {
    for (int order : {0, 1, 3, 9}) {
        const std::size_t n = std::size_t{1} << order;
        CFFT fft(order);
        const std::vector<Complex> x = RandomSignal(n, 9);
        // Each path gets its own copy of the input, since the in-place call destroys its source.
        std::vector<Complex> separate(n), inPlace = x;
        fft.Forward(x.data(), separate.data());
        fft.Forward(inPlace.data(), inPlace.data());
        EXPECT_EQ(std::memcmp(separate.data(), inPlace.data(), n * sizeof(Complex)), 0);
    }
}

// The permutation of the plain transform that the tests compare against.
TEST(PlainFft, BitReverse) {
    // Only the given number of low bits is mirrored: 001 becomes 100, which is 4.
    EXPECT_EQ(ans_test::BitReverse(1, 3), 4u);
    EXPECT_EQ(ans_test::BitReverse(6, 3), 3u);
    EXPECT_EQ(ans_test::BitReverse(0b1011, 4), 0b1101u);
    EXPECT_EQ(ans_test::BitReverse(0xff, 2), 3u);  // higher bits dropped
    EXPECT_EQ(ans_test::BitReverse(5, 0), 0u);
}

}  // namespace
