#include <cstring>

#include "engine/noise_suppressor.h"
#include "fft/real_fft.h"

void CNoiseSuppressor::CopyBandGain(int channel) {
    std::memcpy(m_chanGain[channel], m_bandGain,
                static_cast<std::size_t>(m_bandCount) * sizeof(float));
}

void CNoiseSuppressor::SynthesiseFrame(float* output, int channel) {
    CRealFFT* fft = TransformFor(channel);
    const VectorKernels& kernels = fft->Kernels();
    Complex* spectrum = m_chanSpectrum[channel];
    float* frame = m_chanFrameBuf[channel];

    kernels.spreadGains(spectrum, m_bandTable, m_bandCount, m_chanGain[channel]);
    fft->Inverse(spectrum, frame);
    kernels.scaledMultiply(m_window, m_ifftScale, frame, 2 * m_frameLen);

    const int c = m_channels;
    for (int i = 0; i < m_frameLen; ++i) output[i * c + channel] += frame[i];
}
