#pragma once

#include <algorithm>

#include "engine/noise_suppressor.h"

namespace ans_test {

// One call of the channel phase without the gain computation, so the band
// gains stay what the test set (1 after set-up).
inline void RunChannelPhase(CNoiseSuppressor& engine, const float* input, float* output) {
    const int count = engine.m_frameLen * engine.m_channels;
    std::copy(input, input + count, engine.m_inputBuf);
    for (int c = 0; c < engine.m_channels; ++c) {
        engine.StageFrame(engine.m_inputBuf, output, c);
        engine.AnalyseFrame(c);
        engine.CopyBandGain(c);
        engine.SynthesiseFrame(output, c);
    }
}

}  // namespace ans_test
