#include "fft/real_fft.h"
#include "state/noise_suppressor.h"
#include "state/pipeline_kernels.h"

// Once per frame, before any channel's synthesis (and before the workers
// are released): every channel applies the same per-bin gains.
void CNoiseSuppressor::SpreadGains() {
    m_kernels->spreadGains(m_bandTable, m_bandCount, m_bandGain, m_fade, m_binGain);
}

void CNoiseSuppressor::SynthesiseFrame(float* output, int channel) {
    Complex* spectrum = m_chanSpectrum[channel];
    float* frame = FrameOf(spectrum);

    m_kernels->applyGains(spectrum, m_binGain, m_halfFftSize + 1);
    TransformFor(channel)->Inverse(spectrum, frame);
    m_kernels->scaledMultiply(m_window, m_ifftScale, frame, 2 * m_frameLen);

    const int c = m_channels;
    for (int i = 0; i < m_frameLen; ++i) output[i * c + channel] += frame[i];
}
