#include <cstring>

#include "engine/noise_suppressor.h"
#include "fft/real_fft.h"

void CNoiseSuppressor::StageFrame(const float* input, float* output, int channel) {
    const int n = m_frameLen;
    const int c = m_channels;
    const int h = m_historyLen;
    if (channel < 0) {
        float* history = m_mixHistory;
        std::memmove(history, history + n, static_cast<std::size_t>(h) * sizeof(float));
        for (int i = 0; i < n; ++i) {
            const float* frame = input + static_cast<std::ptrdiff_t>(i) * c;
            float sum = 0.0f;
            for (int ch = 0; ch < c; ++ch) sum += frame[ch];
            history[h + i] = sum * m_mixScale;
        }
        return;
    }

    float* history = m_chanHistory[channel];
    const float* tail = m_chanFrameBuf[channel] + h;
    std::memmove(history, history + n, static_cast<std::size_t>(h) * sizeof(float));
    for (int i = 0; i < n; ++i) {
        const int index = i * c + channel;
        history[h + i] = input[index];
        output[index] = tail[i];
    }
}

void CNoiseSuppressor::AnalyseFrame(int channel) {
    const bool mix = channel < 0;
    const float* history = mix ? m_mixHistory : m_chanHistory[channel];
    float* frame = mix ? m_mixFrameBuf : m_chanFrameBuf[channel];
    Complex* spectrum = mix ? m_mixSpectrum : m_chanSpectrum[channel];

    CRealFFT* fft = TransformFor(channel);
    const int used = 2 * m_frameLen;
    fft->Kernels().multiply(m_window, history, frame, used);
    std::memset(frame + used, 0, static_cast<std::size_t>(m_fftSize - used) * sizeof(float));
    fft->Forward(frame, spectrum);
    if (!mix) return;

    // Band powers of the down-mix: the bands cover the bins contiguously, so
    // one running bin index walks them in order.
    int bin = 0;
    for (int k = 0; k < m_bandCount; ++k) {
        const BandRange band = m_bandTable[k];
        float p = 0.0f;
        for (; bin <= band.last; ++bin) {
            const Complex x = spectrum[bin];
            p = (x.re * x.re + x.im * x.im) + p;
        }
        p = p / static_cast<float>(band.last - band.first + 1);
        if (p < 1e-9f) p = 1e-9f;
        m_bandPower[k] = p;
    }
}
