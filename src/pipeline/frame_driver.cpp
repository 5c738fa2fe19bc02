#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/noise_suppressor.h"

namespace {

// A NaN or infinite sample (an uninitialised or overflowed host buffer) enters
// the engine as silence, so it can reach neither the output nor the state.
void CopyFinite(const float* input, float* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, input + i, sizeof bits);
        destination[i] = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : input[i];
    }
}

}  // namespace

void CNoiseSuppressor::ProcessFrame(const float* input, float* output) {
    const std::size_t count =
        static_cast<std::size_t>(m_frameLen) * static_cast<std::size_t>(m_channels);
    CopyFinite(input, m_inputBuf, count);

    StageChannels(m_inputBuf, m_outputBuf);
    MixDown();
    AnalyseFrame(-1);
    ComputeGains();
    SpreadGains();

    if (m_useWorkers) {
        DispatchChannels();
    } else {
        for (int c = 0; c < m_channels; ++c) {
            AnalyseFrame(c);
            SynthesiseFrame(m_outputBuf, c);
        }
    }

    std::memcpy(output, m_outputBuf, count * sizeof(float));
    // The count saturates; its readers only ask whether it is 0 or below
    // m_initFrames, so the largest value keeps the steady state.
    if (m_frameCount < std::numeric_limits<int>::max()) ++m_frameCount;
}
