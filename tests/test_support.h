/*
 * Gives the tests an owning pointer to an engine, a source of pink noise, and helpers that run a
 * signal through an engine and measure the result. An Engine releases what ansInit made through
 * ansRelease when it goes out of scope.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ans.h"
#include "engine_access.h"
#include "oracle_support.h"
#include "thread_count.h"

namespace ans_test {

struct EngineDeleter {
    void operator()(CNoiseSuppressor* engine) const { ansRelease(engine); }
};
using Engine = std::unique_ptr<CNoiseSuppressor, EngineDeleter>;

inline Engine MakeEngine(int frameLen, int channels, int rate, float depth = -20.0f,
                         bool workers = false) {
    // If ansInit returns null, the Engine is empty and its deleter is not called, so a test can
    // check for failure with a plain null test.
    return Engine(
        static_cast<CNoiseSuppressor*>(ansInit(frameLen, channels, rate, depth, workers ? 1 : 0)));
}

// Pink-ish noise: white noise through a three-pole 1/f approximation.
class PinkNoise {
  public:
    explicit PinkNoise(uint32_t seed) : m_white(seed) {}
    float Next() {
        const float w = m_white.Uniform();
        // The slowest pole has a memory of about 1 / (1 - 0.99765) = 426 samples, so the level
        // builds up over the first few hundred.
        m_b0 = 0.99765f * m_b0 + w * 0.0990460f;
        m_b1 = 0.96300f * m_b1 + w * 0.2965164f;
        m_b2 = 0.57000f * m_b2 + w * 1.0526913f;
        return (m_b0 + m_b1 + m_b2 + w * 0.1848f) * 0.2f;
    }

  private:
    TestRandom m_white;
    float m_b0 = 0, m_b1 = 0, m_b2 = 0;
};

// Runs a whole interleaved signal through ansProcess block by block; the
// signal length must be a multiple of frameLen * channels.
inline std::vector<float> RunStream(ansHandle engine, const std::vector<float>& signal,
                                    int frameLen, int channels) {
    const std::size_t block = static_cast<std::size_t>(frameLen) * channels;
    std::vector<float> out(signal.size());
    // Samples after the last whole block are not processed and stay 0 in the result.
    for (std::size_t at = 0; at + block <= signal.size(); at += block) {
        ansProcess(engine, signal.data() + at, out.data() + at);
    }
    return out;
}

inline double Energy(const float* data, std::size_t count) {
    double sum = 0.0;
    // Summing in double keeps small squares from being lost beside a large total.
    for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(data[i]) * data[i];
    return sum;
}

inline bool AllFinite(const std::vector<float>& data) {
    for (float x : data) {
        if (!std::isfinite(x)) return false;
    }
    return true;
}

}  // namespace ans_test
