#pragma once

// Division and the selections of the estimation's clamps and branches
// beside each float lane type of fft/lanes.h. Each selection is the plain
// conditional of one float per lane, with its handling of NaN and of zeros
// of either sign: a NaN compares false and so keeps x in AtLeast and AtMost,
// and an x equal to the bound (as -0 to +0) is kept as it is.
#include "fft/lanes.h"

namespace ans_lanes {
namespace {

template <class FloatLane>
struct SelectOf;

template <>
struct SelectOf<Scalar> {
    using V = float;
    static V Div(V a, V b) { return a / b; }
    // x < low ? low : x.
    static V AtLeast(V x, V low) { return x < low ? low : x; }
    // x > high ? high : x.
    static V AtMost(V x, V high) { return x > high ? high : x; }
    // a > b ? x : y.
    static V IfGreater(V a, V b, V x, V y) { return a > b ? x : y; }
};

#if defined(__SSE2__)
// maxps(a, b) is a > b ? a : b and minps(a, b) is a < b ? a : b, exactly.
template <>
struct SelectOf<Sse2> {
    using V = __m128;
    static V Div(V a, V b) { return _mm_div_ps(a, b); }
    static V AtLeast(V x, V low) { return _mm_max_ps(low, x); }
    static V AtMost(V x, V high) { return _mm_min_ps(high, x); }
    static V IfGreater(V a, V b, V x, V y) {
        const V greater = _mm_cmpgt_ps(a, b);
        return _mm_or_ps(_mm_and_ps(greater, x), _mm_andnot_ps(greater, y));
    }
};
#endif

#if defined(__aarch64__)
// fmax and fmin treat NaN and zeros of either sign otherwise, so each
// selection is a compare and a bit select.
template <>
struct SelectOf<Neon> {
    using V = float32x4_t;
    static V Div(V a, V b) { return vdivq_f32(a, b); }
    static V AtLeast(V x, V low) { return vbslq_f32(vcltq_f32(x, low), low, x); }
    static V AtMost(V x, V high) { return vbslq_f32(vcgtq_f32(x, high), high, x); }
    static V IfGreater(V a, V b, V x, V y) { return vbslq_f32(vcgtq_f32(a, b), x, y); }
};
#endif

#if defined(__AVX2__)
template <>
struct SelectOf<Avx2> {
    using V = __m256;
    static V Div(V a, V b) { return _mm256_div_ps(a, b); }
    static V AtLeast(V x, V low) { return _mm256_max_ps(low, x); }
    static V AtMost(V x, V high) { return _mm256_min_ps(high, x); }
    static V IfGreater(V a, V b, V x, V y) {
        return _mm256_blendv_ps(y, x, _mm256_cmp_ps(a, b, _CMP_GT_OQ));
    }
};
#endif

}  // namespace
}  // namespace ans_lanes
