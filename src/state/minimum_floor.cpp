#include "state/minimum_floor.h"

#include <cfloat>

namespace {

// The smaller of two floats, as a selection (no arithmetic, so exact whether
// or not the compiler turns the loop into vector minimum instructions).
inline float Least(float a, float b) {
    return a < b ? a : b;
}

}  // namespace

int CMinimumFloor::WindowFrames(int sampleRate, int frameLen) {
    const int whole = (sampleRate * 3 / 10) / frameLen;
    return whole < 1 ? 1 : whole;
}

void CMinimumFloor::Initialize(int bands, int window, float* storage) {
    m_bands = bands;
    m_window = window;
    m_running = storage;
    m_keptMinimum = m_running + bands;
    m_kept = m_keptMinimum + bands;
    Reset();
}

void CMinimumFloor::Reset() {
    for (int i = 0; i < StorageFloats(m_bands); ++i) m_running[i] = FLT_MAX;
    m_filled = 0;
    m_next = 0;
}

void CMinimumFloor::Observe(const float* smooth) {
    for (int k = 0; k < m_bands; ++k) m_running[k] = Least(smooth[k], m_running[k]);
    if (++m_filled < m_window) return;
    // The sub-window is complete: it replaces the oldest kept one.
    float* slot = m_kept + m_next * m_bands;
    for (int k = 0; k < m_bands; ++k) {
        slot[k] = m_running[k];
        m_running[k] = FLT_MAX;
    }
    for (int k = 0; k < m_bands; ++k) {
        float least = m_kept[k];
        for (int i = 1; i < kKeptWindows; ++i) least = Least(m_kept[i * m_bands + k], least);
        m_keptMinimum[k] = least;
    }
    m_filled = 0;
    m_next = (m_next + 1) % kKeptWindows;
}

float CMinimumFloor::Minimum(int band) const {
    // A sub-window that just closed is the newest kept one, so the minimum
    // always spans the last kKeptWindows * W frames at least.
    return Least(m_running[band], m_keptMinimum[band]);
}

void CMinimumFloor::Raise(float* noise) const {
    // As selections over arrays the noise does not share, so the compiler
    // runs the loop in vectors: the same product and comparison per band
    // (a NaN on either side keeps the noise, as the comparison is false).
    const float* __restrict running = m_running;
    const float* __restrict kept = m_keptMinimum;
    float* __restrict raised = noise;
    for (int k = 0; k < m_bands; ++k) {
        const float floor = kFloorFactor * Least(running[k], kept[k]);
        raised[k] = raised[k] < floor ? floor : raised[k];
    }
}
