#include "ans.h"
#include "state/noise_suppressor.h"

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
    // half with the previous smoothed value.
    const float* power = m_bandPower;
    float* smooth = m_smoothPower;
    const int last = m_bandCount - 1;
    smooth[0] = 0.5f * smooth[0] + 0.5f * power[0];
    for (int k = 1; k < last; ++k) {
        const float kernel = ((power[k - 1] + power[k + 1]) + 2.0f * power[k]) * 0.5f * 0.25f;
        smooth[k] = 0.5f * smooth[k] + kernel;
    }
    smooth[last] = 0.5f * smooth[last] + 0.5f * power[last];
}

void CNoiseSuppressor::FollowFlatness() {
    // Fall at once, rise only while the spectrum is flat.
    float d = static_cast<float>(static_cast<double>(m_flatness) - 0.1);
    if (d < 0.0f) d = 0.0f;
    float rise = 5.0f * d;
    if (rise > 1.0f) rise = 1.0f;
    for (int k = 0; k < m_bandCount; ++k) {
        const float c = m_smoothPower[k] > m_noisePower[k] ? rise : 1.0f;
        m_noisePower[k] = (1.0f - c) * m_noisePower[k] + c * m_smoothPower[k];
        if (m_noisePower[k] < 1e-7f) m_noisePower[k] = 1e-7f;
    }
}

void CNoiseSuppressor::FollowPresence() {
    // Rise with the noise presence, fall by a tenth of the gap.
    const double q = static_cast<double>(m_noiseLikelihood);
    for (int k = 0; k < m_bandCount; ++k) {
        float c = 0.1f;
        if (m_smoothPower[k] > m_noisePower[k]) {
            c = static_cast<float>((q * 0.005) * static_cast<double>(m_bandNoiseLikelihood[k]));
            if (c < 5e-5f) c = 5e-5f;
        }
        m_noisePower[k] = (1.0f - c) * m_noisePower[k] + c * m_smoothPower[k];
        if (m_noisePower[k] < 1e-7f) m_noisePower[k] = 1e-7f;
    }
}
