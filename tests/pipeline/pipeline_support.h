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
// gains stay what the test set (1 after set-up). The steps come in the
// engine's order: a single channel's transform, which is also the
// down-mix's, before the spreading.
inline void RunChannelPhase(CNoiseSuppressor& engine, const float* input, float* output) {
    engine.StageChannels(input, output);
    const bool mixIsChannel = Inside(engine).mixIsChannel();
    if (mixIsChannel) engine.AnalyseFrame(0);
    engine.SpreadGains();
    engine.SynthesiseChannels(output);
}

}  // namespace ans_test
