#pragma once

// Double-precision lanes beside each float lane type of fft/lanes.h, for
// the logarithms and the estimation's double-precision steps: the same lane
// count of floats widened exactly to doubles, the plain double operations
// (no fused multiply-add), and the rounding back to float of a store, as a
// conversion of each double to float rounds it.
#include "fft/lanes.h"

namespace ans_lanes {
namespace {

template <class FloatLane>
struct DoubleOf;

template <>
struct DoubleOf<Scalar> {
    using V = double;
    static constexpr int kWidth = 1;
    static V Widen(const float* p) { return static_cast<double>(*p); }
    static void Store(double* p, V x) { *p = x; }
    static void StoreNarrow(float* p, V x) { *p = static_cast<float>(x); }
    static V Set1(double x) { return x; }
    static V Add(V a, V b) { return a + b; }
    static V Mul(V a, V b) { return a * b; }
    static V Div(V a, V b) { return a / b; }
};

#if defined(__SSE2__)
template <>
struct DoubleOf<Sse2> {
    using V = __m128d;
    static constexpr int kWidth = 2;
    static V Widen(const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static void Store(double* p, V x) { _mm_storeu_pd(p, x); }
    static void StoreNarrow(float* p, V x) {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(x));
    }
    static V Set1(double x) { return _mm_set1_pd(x); }
    static V Add(V a, V b) { return _mm_add_pd(a, b); }
    static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V Div(V a, V b) { return _mm_div_pd(a, b); }
};
#endif

#if defined(__aarch64__)
template <>
struct DoubleOf<Neon> {
    using V = float64x2_t;
    static constexpr int kWidth = 2;
    static V Widen(const float* p) { return vcvt_f64_f32(vld1_f32(p)); }
    static void Store(double* p, V x) { vst1q_f64(p, x); }
    static void StoreNarrow(float* p, V x) { vst1_f32(p, vcvt_f32_f64(x)); }
    static V Set1(double x) { return vdupq_n_f64(x); }
    static V Add(V a, V b) { return vaddq_f64(a, b); }
    static V Mul(V a, V b) { return vmulq_f64(a, b); }
    static V Div(V a, V b) { return vdivq_f64(a, b); }
};
#endif

#if defined(__AVX2__)
template <>
struct DoubleOf<Avx2> {
    using V = __m256d;
    static constexpr int kWidth = 4;
    static V Widen(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static void Store(double* p, V x) { _mm256_storeu_pd(p, x); }
    static void StoreNarrow(float* p, V x) { _mm_storeu_ps(p, _mm256_cvtpd_ps(x)); }
    static V Set1(double x) { return _mm256_set1_pd(x); }
    static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V Div(V a, V b) { return _mm256_div_pd(a, b); }
};
#endif

}  // namespace
}  // namespace ans_lanes
