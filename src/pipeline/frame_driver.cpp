#include <cstdint>
#include <cstring>
#include <limits>

#include "state/noise_suppressor.h"

void CNoiseSuppressor::ProcessFrame(const float* input, float* output) {
    const std::size_t count =
        static_cast<std::size_t>(m_frameLen) * static_cast<std::size_t>(m_channels);
    StageChannels(input, m_outputBuf);
    if (m_mixIsChannel) {
        AnalyseFrame(0);
    } else {
        MixDown();
        AnalyseFrame(-1);
    }
    ComputeBandPowers();
    ComputeGains();
    SpreadGains();

    if (m_useWorkers) {
        DispatchChannels();
    } else {
        for (int c = 0; c < m_channels; ++c) {
            if (!m_mixIsChannel) AnalyseFrame(c);
            SynthesiseFrame(m_outputBuf, c);
        }
    }

    std::memcpy(output, m_outputBuf, count * sizeof(float));
    // The count saturates; its readers only ask whether it is 0 or below
    // m_initFrames, so the largest value keeps the steady state.
    if (m_frameCount < std::numeric_limits<int>::max()) ++m_frameCount;
}
