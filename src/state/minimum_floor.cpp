#include "state/minimum_floor.h"

#include <cfloat>

#include "common/allocation.h"

CMinimumFloor::~CMinimumFloor() {
    FreeArray(m_running);
    FreeArray(m_kept);
}

int CMinimumFloor::WindowFrames(int sampleRate, int frameLen) {
    const int whole = (sampleRate * 3 / 10) / frameLen;
    return whole < 1 ? 1 : whole;
}

bool CMinimumFloor::Initialize(int bands, int window) {
    m_bands = bands;
    m_window = window;
    m_running = AllocArray<float>(static_cast<std::size_t>(bands));
    m_kept = AllocArray<float>(static_cast<std::size_t>(kKeptWindows) * bands);
    if (m_running == nullptr || m_kept == nullptr) return false;
    Reset();
    return true;
}

void CMinimumFloor::Reset() {
    for (int k = 0; k < m_bands; ++k) m_running[k] = FLT_MAX;
    for (int i = 0; i < kKeptWindows * m_bands; ++i) m_kept[i] = FLT_MAX;
    m_filled = 0;
    m_next = 0;
}

void CMinimumFloor::Observe(const float* smooth) {
    for (int k = 0; k < m_bands; ++k) {
        if (smooth[k] < m_running[k]) m_running[k] = smooth[k];
    }
    if (++m_filled < m_window) return;
    // The sub-window is complete: it replaces the oldest kept one.
    float* slot = m_kept + m_next * m_bands;
    for (int k = 0; k < m_bands; ++k) {
        slot[k] = m_running[k];
        m_running[k] = FLT_MAX;
    }
    m_filled = 0;
    m_next = (m_next + 1) % kKeptWindows;
}

float CMinimumFloor::Minimum(int band) const {
    // A sub-window that just closed is the newest kept one, so the minimum
    // always spans the last kKeptWindows * W frames at least.
    float least = m_running[band];
    for (int i = 0; i < kKeptWindows; ++i) {
        const float value = m_kept[i * m_bands + band];
        if (value < least) least = value;
    }
    return least;
}

void CMinimumFloor::Raise(float* noise) const {
    for (int k = 0; k < m_bands; ++k) {
        const float floor = kFloorFactor * Minimum(k);
        if (noise[k] < floor) noise[k] = floor;
    }
}
