// The one float-to-integer rule of every integer output of 8, 16 or 24 bits
// (files and raw streams): sample * 2^(bits-1) rounded to the nearest
// integer, ties to even (lrint under the default rounding mode), clipped to
// [-2^(bits-1), 2^(bits-1) - 1]; NaN gives 0. (libsndfile's own conversion
// rounds toward minus infinity, half a step low on average.) Scaling by a
// power of two is exact in float, so the rounding is the only step.
#pragma once

#include <cmath>
#include <cstdint>

namespace denoise {

inline int32_t toPcm(float sample, int bits) {
    const float full = static_cast<float>(int32_t{1} << (bits - 1));
    const float scaled = sample * full;
    if (std::isnan(scaled)) return 0;
    if (scaled >= full - 1.0f) return static_cast<int32_t>(full) - 1;
    if (scaled <= -full) return -static_cast<int32_t>(full);
    return static_cast<int32_t>(std::lrint(scaled));
}

}  // namespace denoise
