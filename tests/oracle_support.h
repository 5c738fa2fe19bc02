#pragma once

// What the bit-equality tests of the optimised routines share, and nothing
// of the engine: deterministic noise, floats that probe every path of the
// arithmetic, bit comparisons and the names of kernel-set suites.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "test_random.h"

namespace ans_test {

// Floats that probe every path of the arithmetic. Ordinary: values over a
// wide range of exponents, both zeros and subnormals. Huge: values near the
// top of the range, whose sums overflow to infinity and NaN. Special: also
// infinities and NaNs of both signs and several payloads, which must come
// out as NaN exactly where the plain code gives NaN.
class HardFloats {
  public:
    enum Kind { kOrdinary, kHuge, kSpecial };
    explicit HardFloats(uint32_t seed, Kind kind = kOrdinary) : m_noise(seed), m_kind(kind) {}
    float Next() {
        const float x = m_noise.Uniform();
        const float pick = m_noise.Uniform();
        if (m_kind == kHuge) return x * 3e38f;
        if (m_kind == kSpecial && pick > 0.8f) {
            const uint32_t payload = static_cast<uint32_t>((pick - 0.8f) * 20.0f * 4.0f);
            const uint32_t sign = x < 0.0f ? 0x80000000u : 0u;
            const uint32_t bits = sign | (payload == 0 ? 0x7f800000u : 0x7fc00000u + payload);
            float special;
            std::memcpy(&special, &bits, sizeof special);
            return special;
        }
        if (pick < -0.9f) return pick < -0.95f ? 0.0f : -0.0f;
        if (pick < -0.7f) return x * 1e-39f;  // subnormal
        return std::ldexp(x, static_cast<int>(pick * 40.0f));
    }
    // The kind of input for test seed 1..6: four ordinary, one huge, one special.
    static Kind ForSeed(uint32_t seed) {
        return seed == 5 ? kHuge : seed == 6 ? kSpecial : kOrdinary;
    }

  private:
    TestRandom m_noise;
    Kind m_kind;
};

// The same bits in every float, except that any NaN matches any NaN: which
// NaN comes out depends on the operand order the compiler picks for + and *
// and on the processor (on AArch64 most NaN results of the special inputs
// differ in sign or payload from the plain code's), so nothing fixes it.
inline bool SameBits(const void* a, const void* b, std::size_t bytes) {
    for (std::size_t at = 0; at + sizeof(float) <= bytes; at += sizeof(float)) {
        float x, y;
        std::memcpy(&x, static_cast<const char*>(a) + at, sizeof x);
        std::memcpy(&y, static_cast<const char*>(b) + at, sizeof y);
        if (std::isnan(x) && std::isnan(y)) continue;
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
    return true;
}

// Test names for suites parameterised by kernel set (of the transforms or
// of the pipeline).
template <class Set>
std::string KernelSetName(const ::testing::TestParamInfo<const Set*>& info) {
    return info.param->name;
}

inline bool BitEqual(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace ans_test
