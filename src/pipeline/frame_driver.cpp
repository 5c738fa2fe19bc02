#include <limits>

#include "state/noise_suppressor.h"

void CNoiseSuppressor::ProcessFrame(const float* input, float* output) {
    // The block is assembled in the caller's output; staging has read the
    // whole input before it writes there.
    StageChannels(input, output);
    if (m_mixIsChannel) {
        AnalyseFrame(0);
    } else {
        MixDown();
        AnalyseFrame(-1);
    }
    ComputeBandPowers();
    ComputeGains();
    SpreadGains();
    SynthesiseChannels(output);

    // The count saturates; its readers only ask whether it is 0 or below
    // m_initFrames, so the largest value keeps the steady state.
    if (m_frameCount < std::numeric_limits<int>::max()) ++m_frameCount;
}
