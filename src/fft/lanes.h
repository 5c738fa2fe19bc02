#pragma once

// Lane types for the vector kernels: each lane does exactly the float
// operation the plain code does on one element, in the same order, so every
// result has the plain bits, and is NaN exactly where the plain one is. Which
// NaN (sign, payload) is not fixed: that follows the operand order the
// compiler picks for + and * and the processor's default NaN, and differs
// between architectures. No fused multiply-add anywhere.
#include <cstdint>

#include "complex.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace ans_lanes {
// Internal linkage: the AVX2 file compiles these too, with other flags.
namespace {

// One float per lane: the portable fallback and the tail of every loop.
struct Scalar {
    using V = float;
    static constexpr int kWidth = 1;
    static constexpr int kWidthLog2 = 0;
    static V Load(const float* p) { return *p; }
    static void Store(float* p, V x) { *p = x; }
    static V Set1(float x) { return x; }
    static V Add(V a, V b) { return a + b; }
    static V Sub(V a, V b) { return a - b; }
    static V Mul(V a, V b) { return a * b; }
    static V Neg(V a) { return -a; }
    static void LoadComplex(const Complex* p, V& re, V& im) {
        re = p->re;
        im = p->im;
    }
    static void StoreComplex(Complex* p, V re, V im) { *p = {re, im}; }
    // The 2 * kWidth floats at p in two vectors, in the order that
    // SplitPairs takes to the real and imaginary parts and JoinPairs gives
    // back; element-wise operations between such loads keep that order.
    static void LoadPairs(const Complex* p, V (&x)[2]) {
        x[0] = p->re;
        x[1] = p->im;
    }
    static void SplitPairs(const V (&x)[2], V& re, V& im) {
        re = x[0];
        im = x[1];
    }
    static void JoinPairs(V re, V im, V (&x)[2]) {
        x[0] = re;
        x[1] = im;
    }
    static void StorePairs(Complex* p, const V (&x)[2]) { *p = {x[0], x[1]}; }
    // Lane i from or to element kWidth - 1 - i.
    static V LoadReversed(const float* p) { return *p; }
    static void StoreReversed(float* p, V x) { *p = x; }
    static void LoadComplexReversed(const Complex* p, V& re, V& im) { LoadComplex(p, re, im); }
    static void StoreComplexReversed(Complex* p, V re, V im) { StoreComplex(p, re, im); }
    // p[l * kWidth + r] = lane l of rows[r]: the kWidth x kWidth transpose.
    static void StoreTransposed(float* p, const V (&rows)[kWidth]) { *p = rows[0]; }
};

// LoadComplex and StoreComplex of a lane type as its pairs' load and split,
// join and store.
template <class L>
struct ComplexAsPairs {
    template <class V>
    static void LoadComplex(const Complex* p, V& re, V& im) {
        V x[2];
        L::LoadPairs(p, x);
        L::SplitPairs(x, re, im);
    }
    template <class V>
    static void StoreComplex(Complex* p, V re, V im) {
        V x[2];
        L::JoinPairs(re, im, x);
        L::StorePairs(p, x);
    }
};

// The reversed loads and stores of a lane type as the plain ones and its
// Reverse.
template <class L>
struct ReversedByShuffle {
    static auto LoadReversed(const float* p) { return L::Reverse(L::Load(p)); }
    template <class V>
    static void StoreReversed(float* p, V x) {
        L::Store(p, L::Reverse(x));
    }
    template <class V>
    static void LoadComplexReversed(const Complex* p, V& re, V& im) {
        L::LoadComplex(p, re, im);
        re = L::Reverse(re);
        im = L::Reverse(im);
    }
    template <class V>
    static void StoreComplexReversed(Complex* p, V re, V im) {
        L::StoreComplex(p, L::Reverse(re), L::Reverse(im));
    }
};

#if defined(__SSE2__)
struct Sse2 : ComplexAsPairs<Sse2>, ReversedByShuffle<Sse2> {
    using V = __m128;
    static constexpr int kWidth = 4;
    static constexpr int kWidthLog2 = 2;
    static V Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, V x) { _mm_storeu_ps(p, x); }
    static V Set1(float x) { return _mm_set1_ps(x); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Neg(V a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
    static V Reverse(V a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
    static void LoadPairs(const Complex* p, V (&x)[2]) {
        x[0] = _mm_loadu_ps(&p[0].re);
        x[1] = _mm_loadu_ps(&p[2].re);
    }
    static void SplitPairs(const V (&x)[2], V& re, V& im) {
        re = _mm_shuffle_ps(x[0], x[1], _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm_shuffle_ps(x[0], x[1], _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void JoinPairs(V re, V im, V (&x)[2]) {
        x[0] = _mm_unpacklo_ps(re, im);
        x[1] = _mm_unpackhi_ps(re, im);
    }
    static void StorePairs(Complex* p, const V (&x)[2]) {
        _mm_storeu_ps(&p[0].re, x[0]);
        _mm_storeu_ps(&p[2].re, x[1]);
    }
    // Lane i from p[3 - i]: one shuffle each, the reversal included.
    static void LoadComplexReversed(const Complex* p, V& re, V& im) {
        const V a = _mm_loadu_ps(&p[0].re);
        const V b = _mm_loadu_ps(&p[2].re);
        re = _mm_shuffle_ps(b, a, _MM_SHUFFLE(0, 2, 0, 2));
        im = _mm_shuffle_ps(b, a, _MM_SHUFFLE(1, 3, 1, 3));
    }
    // Lane i = w[i / s], for s < kWidth.
    static V Expand(const float* w, int s) {
        const V x = _mm_loadu_ps(w);
        (void)s;  // s is 2 here
        return _mm_unpacklo_ps(x, x);
    }
    // The runs of s lanes of lo and hi alternated: lo run, hi run, ...;
    // lanes 0 .. kWidth-1 of that sequence in first, the rest in second.
    static void Interleave(int s, V lo, V hi, V& first, V& second) {
        if (s == 1) {
            first = _mm_unpacklo_ps(lo, hi);
            second = _mm_unpackhi_ps(lo, hi);
        } else {
            first = _mm_castpd_ps(_mm_unpacklo_pd(_mm_castps_pd(lo), _mm_castps_pd(hi)));
            second = _mm_castpd_ps(_mm_unpackhi_pd(_mm_castps_pd(lo), _mm_castps_pd(hi)));
        }
    }
    static void StoreTransposed(float* p, const V (&rows)[kWidth]) {
        const V a = _mm_unpacklo_ps(rows[0], rows[1]);  // lanes 0, 1 of rows 0, 1
        const V b = _mm_unpacklo_ps(rows[2], rows[3]);
        const V c = _mm_unpackhi_ps(rows[0], rows[1]);  // lanes 2, 3
        const V d = _mm_unpackhi_ps(rows[2], rows[3]);
        _mm_storeu_ps(p, _mm_movelh_ps(a, b));
        _mm_storeu_ps(p + 4, _mm_movehl_ps(b, a));
        _mm_storeu_ps(p + 8, _mm_movelh_ps(c, d));
        _mm_storeu_ps(p + 12, _mm_movehl_ps(d, c));
    }
};
#endif

#if defined(__aarch64__)
// Advanced SIMD, part of every AArch64 processor; in AArch64 state it
// follows the same rounding and flush-to-zero control as the scalar unit.
struct Neon : ReversedByShuffle<Neon> {
    using V = float32x4_t;
    static constexpr int kWidth = 4;
    static constexpr int kWidthLog2 = 2;
    static V Load(const float* p) { return vld1q_f32(p); }
    static void Store(float* p, V x) { vst1q_f32(p, x); }
    static V Set1(float x) { return vdupq_n_f32(x); }
    static V Add(V a, V b) { return vaddq_f32(a, b); }
    static V Sub(V a, V b) { return vsubq_f32(a, b); }
    static V Mul(V a, V b) { return vmulq_f32(a, b); }
    static V Neg(V a) { return vnegq_f32(a); }
    static V Reverse(V a) {
        const V pairs = vrev64q_f32(a);
        return vextq_f32(pairs, pairs, 2);
    }
    static void LoadComplex(const Complex* p, V& re, V& im) {
        const float32x4x2_t x = vld2q_f32(&p->re);
        re = x.val[0];
        im = x.val[1];
    }
    static void StoreComplex(Complex* p, V re, V im) {
        vst2q_f32(&p->re, (float32x4x2_t{{re, im}}));
    }
    static void LoadPairs(const Complex* p, V (&x)[2]) {
        x[0] = vld1q_f32(&p[0].re);
        x[1] = vld1q_f32(&p[2].re);
    }
    static void SplitPairs(const V (&x)[2], V& re, V& im) {
        re = vuzp1q_f32(x[0], x[1]);
        im = vuzp2q_f32(x[0], x[1]);
    }
    static void JoinPairs(V re, V im, V (&x)[2]) {
        x[0] = vzip1q_f32(re, im);
        x[1] = vzip2q_f32(re, im);
    }
    static void StorePairs(Complex* p, const V (&x)[2]) {
        vst1q_f32(&p[0].re, x[0]);
        vst1q_f32(&p[2].re, x[1]);
    }
    // Lane i = w[i / s], for s < kWidth.
    static V Expand(const float* w, int s) {
        const V x = vld1q_f32(w);
        (void)s;  // s is 2 here
        return vzip1q_f32(x, x);
    }
    // The runs of s lanes of lo and hi alternated: lo run, hi run, ...;
    // lanes 0 .. kWidth-1 of that sequence in first, the rest in second.
    static void Interleave(int s, V lo, V hi, V& first, V& second) {
        if (s == 1) {
            first = vzip1q_f32(lo, hi);
            second = vzip2q_f32(lo, hi);
        } else {
            first = vcombine_f32(vget_low_f32(lo), vget_low_f32(hi));
            second = vcombine_f32(vget_high_f32(lo), vget_high_f32(hi));
        }
    }
    static void StoreTransposed(float* p, const V (&rows)[kWidth]) {
        vst4q_f32(p, (float32x4x4_t{{rows[0], rows[1], rows[2], rows[3]}}));
    }
};
#endif

#if defined(__AVX2__)
struct Avx2 : ComplexAsPairs<Avx2> {
    using V = __m256;
    static constexpr int kWidth = 8;
    static constexpr int kWidthLog2 = 3;
    static V Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, V x) { _mm256_storeu_ps(p, x); }
    static V Set1(float x) { return _mm256_set1_ps(x); }
    static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V Neg(V a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }
    // The 128-bit halves of a vector from or to two places: loads, inserts
    // and extracts, which cost no shuffle across the halves.
    static V LoadHalves(const float* lo, const float* hi) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
    }
    static void StoreHalves(float* lo, float* hi, V x) {
        _mm_storeu_ps(lo, _mm256_castps256_ps128(x));
        _mm_storeu_ps(hi, _mm256_extractf128_ps(x, 1));
    }
    // The pairs as values 0, 1 | 4, 5 and 2, 3 | 6, 7, the order in which
    // the shuffles within the halves split and join them.
    static void LoadPairs(const Complex* p, V (&x)[2]) {
        x[0] = LoadHalves(&p[0].re, &p[4].re);
        x[1] = LoadHalves(&p[2].re, &p[6].re);
    }
    static void SplitPairs(const V (&x)[2], V& re, V& im) {
        re = _mm256_shuffle_ps(x[0], x[1], _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm256_shuffle_ps(x[0], x[1], _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void JoinPairs(V re, V im, V (&x)[2]) {
        x[0] = _mm256_unpacklo_ps(re, im);
        x[1] = _mm256_unpackhi_ps(re, im);
    }
    static void StorePairs(Complex* p, const V (&x)[2]) {
        StoreHalves(&p[0].re, &p[4].re, x[0]);
        StoreHalves(&p[2].re, &p[6].re, x[1]);
    }
    // Lane i from or to p[7 - i]: the halves exchanged by the loads or
    // stores, each reversed in place.
    static V ReverseHalves(V a) { return _mm256_permute_ps(a, _MM_SHUFFLE(0, 1, 2, 3)); }
    static V LoadReversed(const float* p) { return ReverseHalves(LoadHalves(p + 4, p)); }
    static void StoreReversed(float* p, V x) { StoreHalves(p + 4, p, ReverseHalves(x)); }
    // Values 6, 7 | 2, 3 and 4, 5 | 0, 1: one shuffle each, the reversal
    // included.
    static void LoadComplexReversed(const Complex* p, V& re, V& im) {
        const V a = LoadHalves(&p[6].re, &p[2].re);
        const V b = LoadHalves(&p[4].re, &p[0].re);
        re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(0, 2, 0, 2));
        im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 3, 1, 3));
    }
    // Lanes 3, 2 | 7, 6 and 1, 0 | 5, 4 joined, their halves stored apart.
    static void StoreComplexReversed(Complex* p, V re, V im) {
        const V r = ReverseHalves(re), i = ReverseHalves(im);
        StoreHalves(&p[4].re, &p[0].re, _mm256_unpacklo_ps(r, i));
        StoreHalves(&p[6].re, &p[2].re, _mm256_unpackhi_ps(r, i));
    }
    static V Expand(const float* w, int s) {
        const V x = _mm256_castps128_ps256(_mm_loadu_ps(w));
        const __m256i index = s == 2 ? _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)
                                     : _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
        return _mm256_permutevar8x32_ps(x, index);
    }
    static void Interleave(int s, V lo, V hi, V& first, V& second) {
        V a = lo, b = hi;
        if (s == 1) {
            a = _mm256_unpacklo_ps(lo, hi);
            b = _mm256_unpackhi_ps(lo, hi);
        } else if (s == 2) {
            a = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(lo), _mm256_castps_pd(hi)));
            b = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(lo), _mm256_castps_pd(hi)));
        }
        first = _mm256_permute2f128_ps(a, b, 0x20);
        second = _mm256_permute2f128_ps(a, b, 0x31);
    }
    // 4 x 4 transposes within the 128-bit halves, then each half stored
    // next to its partner from the other four rows: a permute across halves
    // costs more than the extract and the second store.
    static void StoreTransposed(float* p, const V (&rows)[kWidth]) {
        V quads[kWidth];  // quads[4*h + l]: lanes l and l + 4 of rows 4h .. 4h+3
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const V* r = rows + 4 * h;
            const V a = _mm256_unpacklo_ps(r[0], r[1]);
            const V b = _mm256_unpackhi_ps(r[0], r[1]);
            const V c = _mm256_unpacklo_ps(r[2], r[3]);
            const V d = _mm256_unpackhi_ps(r[2], r[3]);
            quads[4 * h + 0] = _mm256_shuffle_ps(a, c, _MM_SHUFFLE(1, 0, 1, 0));
            quads[4 * h + 1] = _mm256_shuffle_ps(a, c, _MM_SHUFFLE(3, 2, 3, 2));
            quads[4 * h + 2] = _mm256_shuffle_ps(b, d, _MM_SHUFFLE(1, 0, 1, 0));
            quads[4 * h + 3] = _mm256_shuffle_ps(b, d, _MM_SHUFFLE(3, 2, 3, 2));
        }
#pragma GCC unroll 8
        for (int l = 0; l < 8; ++l) {
            float* at = p + 8 * (l % 4) + 4 * (l / 4);
            StoreHalves(at, at + 32, quads[l]);
        }
    }
};
#endif

}  // namespace
}  // namespace ans_lanes
