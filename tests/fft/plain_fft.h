#pragma once

// The straightforward forms of the transforms, kept as the oracle for the
// optimised library routines, which must give the same bits.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/complex.h"
#include "engine/float_math.h"
#include "fft/fft.h"
#include "test_support.h"

namespace ans_test {

// Radix-2 decimation in frequency with the twiddle recurrence run inside
// every block, then the bit-reversal permutation.
inline void PlainComplexFft(int order, const Complex* input, Complex* output, bool inverse) {
    const uint32_t n = 1u << order;
    const float sign = inverse ? 1.0f : -1.0f;
    std::vector<Complex> work(input, input + n);
    for (int t = 0; t < order; ++t) {
        const float angle =
            static_cast<float>(static_cast<double>(1u << t) * 2.0 * M_PI / static_cast<double>(n));
        const float theta = sign * angle;
        const float c = Cos(theta);
        const float d = Sin(theta);
        const uint32_t block = n >> t;
        const uint32_t half = n >> (t + 1);
        for (uint32_t p = 0; p < n; p += block) {
            float wRe = 1.0f;
            float wIm = 0.0f;
            Complex* lo = work.data() + p;
            Complex* hi = lo + half;
            for (uint32_t j = 0; j < half; ++j) {
                const Complex u = lo[j];
                const Complex v = hi[j];
                lo[j].re = u.re + v.re;
                lo[j].im = u.im + v.im;
                const float eRe = u.re - v.re;
                const float eIm = u.im - v.im;
                hi[j].re = eRe * wRe - eIm * wIm;
                hi[j].im = eRe * wIm + eIm * wRe;
                const float nextRe = wRe * c - wIm * d;
                const float nextIm = wRe * d + wIm * c;
                wRe = nextRe;
                wIm = nextIm;
            }
        }
    }
    for (uint32_t k = 0; k < n; ++k) output[k] = work[CFFT::BitReverse(k, static_cast<uint32_t>(order))];
}

// Floats that probe every path of the arithmetic: ordinary values over a
// wide range of exponents, both zeros, subnormals, and (with `huge`) values
// near the top of the range, whose sums overflow to infinity and NaN.
class HardFloats {
public:
    explicit HardFloats(uint32_t seed, bool huge = false) : m_noise(seed), m_huge(huge) {}
    float Next() {
        const float x = m_noise.Next();
        const float pick = m_noise.Next();
        if (m_huge) return x * 3e38f;
        if (pick < -0.9f) return pick < -0.95f ? 0.0f : -0.0f;
        if (pick < -0.7f) return x * 1e-39f;  // subnormal
        return std::ldexp(x, static_cast<int>(pick * 40.0f));
    }

private:
    Noise m_noise;
    bool m_huge;
};

inline bool SameBits(const void* a, const void* b, std::size_t bytes) {
    return std::memcmp(a, b, bytes) == 0;
}

}  // namespace ans_test
