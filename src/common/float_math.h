#pragma once

#include <cmath>

#include "fft/float_eval.h"

// The float math functions of the engine: each takes and returns float and is
// evaluated in double precision, then rounded to float.
inline float Sin(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
inline float Cos(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
inline float Sqrt(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}
inline float Log(float x) {
    return static_cast<float>(std::log(static_cast<double>(x)));
}
inline float Log10(float x) {
    return static_cast<float>(std::log10(static_cast<double>(x)));
}
inline float Exp(float x) {
    return static_cast<float>(std::exp(static_cast<double>(x)));
}
inline float Pow(float base, float exponent) {
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}
