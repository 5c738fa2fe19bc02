#pragma once

#include <algorithm>

#include "engine_access.h"

namespace ans_test {

inline void SetBandPower(CNoiseSuppressor& engine, float power) {
    std::fill(Inside(engine).bandPower(), Inside(engine).bandPower() + Inside(engine).bandCount(),
              power);
}

// One frame of the gain computation on band powers the test chose, with the
// frame count advanced as the driver does.
inline void GainFrame(CNoiseSuppressor& engine, float power) {
    SetBandPower(engine, power);
    engine.ComputeGains();
    ++Inside(engine).frameCount();
}

}  // namespace ans_test
