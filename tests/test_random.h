#pragma once

#include <cstdint>

namespace ans_test {

// The one source of reproducible noise for the tests, the fuzzers, the soak
// and the benchmarks: a 32-bit linear congruential generator. Its low bits
// are poor, so the uniform values come from the upper 24 bits.
class TestRandom {
  public:
    explicit TestRandom(uint32_t seed) : m_state(seed) {}

    uint32_t Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state;
    }
    // Uniform in [-1, 1), on a grid of 2^-23.
    float Uniform() { return static_cast<float>(Next() >> 8) / 8388608.0f - 1.0f; }
    // Uniform in [0, 1), on a grid of 2^-24.
    double Unit() { return static_cast<double>(Next() >> 8) / (1 << 24); }

  private:
    uint32_t m_state;
};

}  // namespace ans_test
