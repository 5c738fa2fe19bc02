/*
 * Computes reference spectra and frames with plain scalar loops, in one fixed order of rounding,
 * for tests to compare bit by bit. A real transform of L samples views the frame as L/2 complex
 * values, runs the radix-2 complex transform on them and separates the result into L/2 + 1 bins;
 * the inverse takes the same steps backwards. Neither direction divides by the length, so a round
 * trip returns the frame times L. A separate helper gathers the kernel sets that tests take as
 * parameters.
 */
#pragma once

// The straightforward forms of the transforms, kept as the oracle for the
// optimised library routines, which must give the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/float_math.h"
#include "fft/complex.h"
#include "fft/fft.h"
#include "fft/pi.h"
#include "fft/vector_kernels.h"
#include "oracle_support.h"

namespace ans_test {

// k with its lowest bitCount bits in reverse order; higher bits dropped.
inline uint32_t BitReverse(uint32_t index, uint32_t bitCount) {
    // The first bit taken from index ends up highest: index 6 (110) with bitCount 3 takes result
    // through 0, 1 and 3 (011).
    uint32_t result = 0;
    for (uint32_t b = 0; b < bitCount; ++b) {
        result = (result << 1) | (index & 1u);
        index >>= 1;
    }
    return result;
}

// Radix-2 decimation in frequency with the twiddle recurrence run inside
// every block, then the bit-reversal permutation.
inline void PlainComplexFft(int order, const Complex* input, Complex* output, bool inverse) {
    const uint32_t n = 1u << order;
    const float sign = inverse ? 1.0f : -1.0f;
    // The copy leaves the input untouched and lets output be the same array, since the permutation
    // at the end reads out of order.
    std::vector<Complex> work(input, input + n);
    for (int t = 0; t < order; ++t) {
        const float angle =
            static_cast<float>(static_cast<double>(1u << t) * 2.0 * kPi / static_cast<double>(n));
        const float theta = sign * angle;
        const float c = Cos(theta);
        const float d = Sin(theta);
        // For order 3 the stages have blocks of 8, 4 and 2 and angles of pi/4, pi/2 and pi.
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
                // Both parts need the old wRe and wIm, so neither may be overwritten before the
                // two are computed.
                const float nextRe = wRe * c - wIm * d;
                const float nextIm = wRe * d + wIm * c;
                wRe = nextRe;
                wIm = nextIm;
            }
        }
    }
    for (uint32_t k = 0; k < n; ++k) output[k] = work[BitReverse(k, static_cast<uint32_t>(order))];
}

// The real FFT of L = 2^order samples: the complex FFT of L/2 and the
// recombination, with the library's sine and cosine tables.
struct PlainRealFft {
    // order must be at least 1, or the shift that gives m is negative. m is declared ahead of the
    // tables, so it is set before they are sized.
    explicit PlainRealFft(int order) : order(order), m(1 << (order - 1)), sinT(m), cosT(m) {
        // The negative step puts the forward direction's sign into sinT: for L = 8, m is 4 and
        // sinT[1] is about -0.7071.
        const float step = static_cast<float>(-kPi) / static_cast<float>(m);
        for (int j = 0; j < m; ++j) {
            sinT[j] = Sin(static_cast<float>(j) * step);
            cosT[j] = Cos(static_cast<float>(j) * step);
        }
    }

    void Forward(const float* frame, Complex* spectrum) const {
        std::vector<Complex> work(m);
        PlainComplexFft(order - 1, reinterpret_cast<const Complex*>(frame), work.data(), false);
        // work[0] holds the sum of the even samples in re and of the odd ones in im. The frame {3,
        // 1} gives bins 4 and 2.
        spectrum[0] = {work[0].re + work[0].im, 0.0f};
        spectrum[m] = {work[0].re - work[0].im, 0.0f};
        Recombine(work.data(), spectrum, false);
    }

    void Inverse(const Complex* spectrum, float* frame) const {
        std::vector<Complex> work(m);
        // Bins 4 and 2 become {6, 2}, twice the frame {3, 1}. The imaginary parts of both end bins
        // are never read.
        work[0] = {spectrum[0].re + spectrum[m].re, spectrum[0].re - spectrum[m].re};
        Recombine(spectrum, work.data(), true);
        PlainComplexFft(order - 1, work.data(), reinterpret_cast<Complex*>(frame), true);
    }

    void Recombine(const Complex* source, Complex* destination, bool inverse) const {
        // Bins k and m - k are made together; for m = 4 the pairs are 1 with 3, then 2 with
        // itself, where the store through high is the one that remains.
        for (int k = 1; k <= m / 2; ++k) {
            const Complex a = source[k];
            const Complex b = source[m - k];
            const float ck = cosT[k], sk = sinT[k], cm = cosT[m - k], sm = sinT[m - k];
            const float sr = a.re + b.re;
            const float di = a.im - b.im;
            Complex& low = destination[k];
            Complex& high = destination[m - k];
            if (!inverse) {
                const float si = a.im + b.im;
                const float q = b.re - a.re;
                low.re = ((ck * si + sr) - sk * q) * 0.5f;
                low.im = ((ck * q + di) + sk * si) * 0.5f;
                high.re = ((cm * si + sr) + sm * q) * 0.5f;
                high.im = ((-di - cm * q) + sm * si) * 0.5f;
            } else {
                // Without the forward branch's factor of 0.5 this gives twice the half-length
                // spectrum, which with the unscaled complex inverse makes the total gain 2 * m =
                // L.
                const float ns = -a.im - b.im;
                const float r = a.re - b.re;
                low.re = (ck * ns + sr) + sk * r;
                low.im = (ck * r + di) - sk * ns;
                high.re = (cm * ns + sr) - sm * r;
                high.im = (-di - cm * r) - sm * ns;
            }
        }
    }

    int order, m;
    std::vector<float> sinT, cosT;
};

// Every kernel set this build and processor can run.
inline std::vector<const VectorKernels*> KernelSets() {
    std::vector<const VectorKernels*> sets;
    for (KernelSet set : kKernelSets) {
        // Sets without kernels come back null and are dropped, so callers can dereference each
        // entry.
        if (const VectorKernels* kernels = KernelsFor(set)) sets.push_back(kernels);
    }
    return sets;
}

}  // namespace ans_test
