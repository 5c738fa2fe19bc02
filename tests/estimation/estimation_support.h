#pragma once

#include <algorithm>

#include "state/noise_suppressor.h"

namespace ans_test {

inline void SetBandPower(CNoiseSuppressor& engine, float power) {
    std::fill(engine.m_bandPower, engine.m_bandPower + engine.m_bandCount, power);
}

// One frame of the gain computation on band powers the test chose, with the
// frame count advanced as the driver does.
inline void GainFrame(CNoiseSuppressor& engine, float power) {
    SetBandPower(engine, power);
    engine.ComputeGains();
    ++engine.m_frameCount;
}

}  // namespace ans_test
