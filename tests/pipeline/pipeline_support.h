#pragma once

#include <algorithm>
#include <vector>

#include "engine_access.h"

namespace ans_test {

// Stages one interleaved block and forms its down-mix; the output block's
// tails go to scratch.
inline void StageAndMix(CNoiseSuppressor& engine, const float* input) {
    std::vector<float> tails(static_cast<std::size_t>(Inside(engine).frameLen()) *
                             Inside(engine).channels());
    engine.StageChannels(input, tails.data());
    engine.MixDown();
}

// One call of the channel phase without the gain computation, so the band
// gains stay what the test set (1 after set-up).
inline void RunChannelPhase(CNoiseSuppressor& engine, const float* input, float* output) {
    engine.StageChannels(input, output);
    engine.SpreadGains();
    for (int c = 0; c < Inside(engine).channels(); ++c) {
        engine.AnalyseFrame(c);
        engine.SynthesiseFrame(c);
    }
    engine.OverlapAdd(output);
}

}  // namespace ans_test
