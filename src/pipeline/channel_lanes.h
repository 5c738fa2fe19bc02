#pragma once

// What the interleaved staging and output add to the lane types of
// fft/lanes.h: moving 4 adjacent channels of kWidth frames between the
// interleaved block and the channels' arrays, and the input bound in vector
// form. A row holds one frame's 4 channels; after Transpose, vector j holds
// kWidth consecutive samples of channel j. Only moves and integer operations:
// no floating-point flag is raised and every bit is kept.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fft/lanes.h"

namespace ans_lanes {
// Internal linkage, as fft/lanes.h.
namespace {

// The input bound's magnitude bits: a sample whose magnitude bits are
// kSilencedFrom or more (|x| >= 2^64, infinities, NaN) enters as +0.
constexpr uint32_t kMagnitudeBits = 0x7fffffffu;
constexpr uint32_t kSilencedFrom = 0x5f800000u;  // 2^64

// The plain form, one sample: NaN, infinities (an uninitialised or
// overflowed host buffer) and samples of magnitude 2^64 or more enter the
// engine as silence. Below the bound every sum the pipeline forms (the
// down-mix of up to 2^31 channels, transforms of 1024 points each way, the
// overlap-add) stays below 2^96, so the output is finite; a band power, a
// square, may still overflow, and the estimation then starts again. One
// integer compare of the magnitude bits covers all of these, whatever the
// floating-point mode and without raising a flag.
inline float Bounded(float sample) {
    uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    return (bits & kMagnitudeBits) >= kSilencedFrom ? 0.0f : sample;
}

template <class L>
struct ChannelLanes;  // for the vector lanes only

#if defined(__SSE2__)
template <>
struct ChannelLanes<Sse2> {
    using V = __m128;
    // Rows k = 0..3 from p + k * stride.
    static void LoadRows(const float* p, std::ptrdiff_t stride, V (&r)[4]) {
        for (int k = 0; k < 4; ++k) r[k] = _mm_loadu_ps(p + k * stride);
    }
    static void StoreRows(float* p, std::ptrdiff_t stride, const V (&r)[4]) {
        for (int k = 0; k < 4; ++k) _mm_storeu_ps(p + k * stride, r[k]);
    }
    static void Transpose(V (&r)[4]) {
        const V t0 = _mm_unpacklo_ps(r[0], r[1]);  // lanes 0, 1 of rows 0, 1
        const V t1 = _mm_unpacklo_ps(r[2], r[3]);
        const V t2 = _mm_unpackhi_ps(r[0], r[1]);  // lanes 2, 3
        const V t3 = _mm_unpackhi_ps(r[2], r[3]);
        r[0] = _mm_movelh_ps(t0, t1);
        r[1] = _mm_movehl_ps(t1, t0);
        r[2] = _mm_movelh_ps(t2, t3);
        r[3] = _mm_movehl_ps(t3, t2);
    }
    static V Bound(V x) {
        const __m128i bits = _mm_castps_si128(x);
        const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(kMagnitudeBits));
        // Both sides below 2^31: the signed compare orders them as unsigned.
        const __m128i silenced =
            _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(static_cast<int>(kSilencedFrom - 1)));
        return _mm_castsi128_ps(_mm_andnot_si128(silenced, bits));
    }
};
#endif

#if defined(__AVX2__)
// Two 4 x 4 transposes side by side: row k holds frame k in its low half
// and frame 4 + k in its high half, so each transposed vector is 8
// consecutive samples of one channel.
template <>
struct ChannelLanes<Avx2> {
    using V = __m256;
    static void LoadRows(const float* p, std::ptrdiff_t stride, V (&r)[4]) {
        for (int k = 0; k < 4; ++k) {
            const __m128 low = _mm_loadu_ps(p + k * stride);
            const __m128 high = _mm_loadu_ps(p + (k + 4) * stride);
            r[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
        }
    }
    static void StoreRows(float* p, std::ptrdiff_t stride, const V (&r)[4]) {
        for (int k = 0; k < 4; ++k) {
            _mm_storeu_ps(p + k * stride, _mm256_castps256_ps128(r[k]));
            _mm_storeu_ps(p + (k + 4) * stride, _mm256_extractf128_ps(r[k], 1));
        }
    }
    static void Transpose(V (&r)[4]) {
        const V t0 = _mm256_unpacklo_ps(r[0], r[1]);
        const V t1 = _mm256_unpacklo_ps(r[2], r[3]);
        const V t2 = _mm256_unpackhi_ps(r[0], r[1]);
        const V t3 = _mm256_unpackhi_ps(r[2], r[3]);
        r[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        r[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        r[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
        r[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
    static V Bound(V x) {
        const __m256i bits = _mm256_castps_si256(x);
        const __m256i magnitude = _mm256_and_si256(bits, _mm256_set1_epi32(kMagnitudeBits));
        const __m256i silenced =
            _mm256_cmpgt_epi32(magnitude, _mm256_set1_epi32(static_cast<int>(kSilencedFrom - 1)));
        return _mm256_castsi256_ps(_mm256_andnot_si256(silenced, bits));
    }
};
#endif

#if defined(__aarch64__)
template <>
struct ChannelLanes<Neon> {
    using V = float32x4_t;
    static void LoadRows(const float* p, std::ptrdiff_t stride, V (&r)[4]) {
        for (int k = 0; k < 4; ++k) r[k] = vld1q_f32(p + k * stride);
    }
    static void StoreRows(float* p, std::ptrdiff_t stride, const V (&r)[4]) {
        for (int k = 0; k < 4; ++k) vst1q_f32(p + k * stride, r[k]);
    }
    static void Transpose(V (&r)[4]) {
        const float32x4x2_t t01 = vtrnq_f32(r[0], r[1]);  // {r0_0 r1_0 r0_2 r1_2}, {r0_1 ...}
        const float32x4x2_t t23 = vtrnq_f32(r[2], r[3]);
        r[0] = vcombine_f32(vget_low_f32(t01.val[0]), vget_low_f32(t23.val[0]));
        r[1] = vcombine_f32(vget_low_f32(t01.val[1]), vget_low_f32(t23.val[1]));
        r[2] = vcombine_f32(vget_high_f32(t01.val[0]), vget_high_f32(t23.val[0]));
        r[3] = vcombine_f32(vget_high_f32(t01.val[1]), vget_high_f32(t23.val[1]));
    }
    static V Bound(V x) {
        const uint32x4_t bits = vreinterpretq_u32_f32(x);
        const uint32x4_t magnitude = vandq_u32(bits, vdupq_n_u32(kMagnitudeBits));
        const uint32x4_t silenced = vcgeq_u32(magnitude, vdupq_n_u32(kSilencedFrom));
        return vreinterpretq_f32_u32(vbicq_u32(bits, silenced));
    }
};
#endif

}  // namespace
}  // namespace ans_lanes
