#include "engine/noise_suppressor.h"

void CNoiseSuppressor::TrackNoise() {
    const float* power = m_bandPower;
    float* smooth = m_smoothPower;
    float* noise = m_noisePower;
    const int last = m_bandCount - 1;

    // 1-2-1 smoothing across bands from this frame's powers, averaged half and
    // half with the previous smoothed value.
    smooth[0] = 0.5f * smooth[0] + 0.5f * power[0];
    for (int k = 1; k < last; ++k) {
        const float kernel = ((power[k - 1] + power[k + 1]) + 2.0f * power[k]) * 0.5f * 0.25f;
        smooth[k] = 0.5f * smooth[k] + kernel;
    }
    smooth[last] = 0.5f * smooth[last] + 0.5f * power[last];

    if (m_frameCount < m_initFrames) {
        for (int k = 0; k <= last; ++k) {
            noise[k] = smooth[k];
            if (noise[k] < 1e-7f) noise[k] = 1e-7f;
        }
        return;
    }

    if (m_adaptNoise != 0) {
        // Flatness rule: fall at once, rise only while the spectrum is flat.
        float d = static_cast<float>(static_cast<double>(m_flatness) - 0.1);
        if (d < 0.0f) d = 0.0f;
        float rise = 5.0f * d;
        if (rise > 1.0f) rise = 1.0f;
        for (int k = 0; k <= last; ++k) {
            const float c = smooth[k] > noise[k] ? rise : 1.0f;
            noise[k] = (1.0f - c) * noise[k] + c * smooth[k];
            if (noise[k] < 1e-7f) noise[k] = 1e-7f;
        }
        return;
    }

    // Presence rule: rise with the noise presence, fall by a tenth of the gap.
    const double q = static_cast<double>(m_noiseLikelihood);
    for (int k = 0; k <= last; ++k) {
        float c = 0.1f;
        if (smooth[k] > noise[k]) {
            c = static_cast<float>((q * 0.005) * static_cast<double>(m_bandNoiseLikelihood[k]));
            if (c < 5e-5f) c = 5e-5f;
        }
        noise[k] = (1.0f - c) * noise[k] + c * smooth[k];
        if (noise[k] < 1e-7f) noise[k] = 1e-7f;
    }
}
