#include <cstring>

#include "engine/noise_suppressor.h"
#include "fft/real_fft.h"

void CNoiseSuppressor::CopyBandGain(int channel) {
    std::memcpy(m_chanGain[channel], m_bandGain,
                static_cast<std::size_t>(m_bandCount) * sizeof(float));
}

void CNoiseSuppressor::SynthesiseFrame(float* output, int channel) {
    const float* gain = m_chanGain[channel];
    Complex* spectrum = m_chanSpectrum[channel];
    float* frame = m_chanFrameBuf[channel];
    const int lastBand = m_bandCount - 1;

    // Spread the band gains over the bins: flat up to the band's middle, then
    // a linear cross-fade towards the next band's gain.
    for (int k = 0; k <= lastBand; ++k) {
        const BandRange band = m_bandTable[k];
        const int mid = (band.first + band.last) / 2;
        const float own = gain[k];
        const bool flat = k == lastBand || band.first == band.last;
        const int flatEnd = flat ? band.last + 1 : mid;
        for (int j = band.first; j < flatEnd; ++j) {
            spectrum[j].re = spectrum[j].re * own;
            spectrum[j].im = spectrum[j].im * own;
        }
        if (flat) continue;
        const float next = gain[k + 1];
        const float span = static_cast<float>(band.last - mid + 1);
        for (int j = mid; j <= band.last; ++j) {
            const float f = (static_cast<float>(j) - static_cast<float>(mid)) / span;
            const float g = own * (1.0f - f) + next * f;
            spectrum[j].re = spectrum[j].re * g;
            spectrum[j].im = spectrum[j].im * g;
        }
    }

    TransformFor(channel)->Inverse(spectrum, frame);

    const int used = 2 * m_frameLen;
    for (int i = 0; i < used; ++i) frame[i] = (m_window[i] * m_ifftScale) * frame[i];

    const int c = m_channels;
    for (int i = 0; i < m_frameLen; ++i) output[i * c + channel] += frame[i];
}
