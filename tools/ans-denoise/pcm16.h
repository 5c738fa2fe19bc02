// Float to 16-bit conversion shared by file and raw output: rounded to the
// nearest step and clipped at full scale. (libsndfile's own clipping
// conversion rounds toward minus infinity, half a step low on average.)
#pragma once

#include <cmath>
#include <cstdint>

namespace denoise {

inline int16_t toPcm16(float sample) {
    const float scaled = sample * 32768.0f;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    if (std::isnan(scaled)) return 0;
    return static_cast<int16_t>(std::lrint(scaled));
}

}  // namespace denoise
