#include "ans.h"
#include "state/noise_suppressor.h"
#include "state/pipeline_kernels.h"

void CNoiseSuppressor::TrackNoise() {
    SmoothBandPower();
    // Both modes keep the floor's history, so a switch to speech mode finds
    // the last seconds already measured.
    m_minimumFloor.Observe(m_smoothPower);

    if (m_frameCount < m_initFrames) {
        for (int k = 0; k < m_bandCount; ++k) {
            m_noisePower[k] = m_smoothPower[k];
            if (m_noisePower[k] < 1e-7f) m_noisePower[k] = 1e-7f;
        }
        return;
    }

    if (m_mode == ANS_MODE_SPEECH) {
        // The presence rule on every frame keeps the estimate out of speech;
        // the floor of recent minima brings it up when the noise grows.
        FollowPresence();
        m_minimumFloor.Raise(m_noisePower);
    } else if (m_adaptNoise != 0) {
        FollowFlatness();
    } else {
        FollowPresence();
    }
}

void CNoiseSuppressor::SmoothBandPower() {
    // 1-2-1 smoothing across bands from this frame's powers, averaged half and
    // half with the previous smoothed value: the inner bands take
    // ((p[k-1] + p[k+1]) + 2 p[k]) / 8 of this frame, the two outer ones p / 2.
    m_kernels->smoothPower(m_bandPower, m_smoothPower, m_bandCount);
}

// Both rules move each band's noise by c of its gap to the smoothed power,
// (1 - c) noise + c smooth, to at least 1e-7.
void CNoiseSuppressor::FollowFlatness() {
    // Fall at once (c = 1), rise only while the spectrum is flat.
    float d = static_cast<float>(static_cast<double>(m_flatness) - 0.1);
    if (d < 0.0f) d = 0.0f;
    float rise = 5.0f * d;
    if (rise > 1.0f) rise = 1.0f;
    m_kernels->followFlatness(m_smoothPower, rise, m_noisePower, m_bandCount);
}

void CNoiseSuppressor::FollowPresence() {
    // Rise with the noise presence, c = (q 0.005) qk in double precision and
    // at least 5e-5; fall by a tenth of the gap.
    m_kernels->followPresence(m_smoothPower, m_bandNoiseLikelihood,
                              static_cast<double>(m_noiseLikelihood), m_noisePower, m_bandCount);
}
