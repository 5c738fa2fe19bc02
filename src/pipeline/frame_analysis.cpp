#include <cstddef>
#include <cstring>

#include "fft/real_fft.h"
#include "state/noise_suppressor.h"
#include "state/pipeline_kernels.h"

// Every channel's history moves on by one block and takes the block's
// samples, bounded (PipelineKernels::deinterleave); then the output block
// takes the tail of each channel's previous frame, to which the overlap-add
// adds the new frames. The whole input is read before any output is
// written, so the two blocks may overlap in any way.
void CNoiseSuppressor::StageChannels(const float* input, float* output) {
    const int n = m_frameLen;
    const int c = m_channels;
    const int h = m_historyLen;
    for (int ch = 0; ch < c; ++ch) {
        float* history = m_chanHistory[ch];
        std::memmove(history, history + n, static_cast<std::size_t>(h) * sizeof(float));
    }
    m_kernels->deinterleave(input, c, m_chanHistory, h, n);
    m_kernels->interleave(m_chanFrame, c, h, output, n);
}

// The down-mix of the staged channel blocks, scaled by 1 / sqrt(C).
void CNoiseSuppressor::MixDown() {
    const int n = m_frameLen;
    const int h = m_historyLen;
    std::memmove(m_mixHistory, m_mixHistory + n, static_cast<std::size_t>(h) * sizeof(float));
    m_kernels->mixDown(m_chanHistory, m_channels, h, m_mixScale, m_mixHistory + h, n);
}

// The window's products with the history are formed in the transform's
// first load, which also writes the zero padding.
void CNoiseSuppressor::AnalyseFrame(int channel) {
    const bool mix = channel < 0;
    m_fft->ForwardWindowed(m_window, mix ? m_mixHistory : m_chanHistory[channel], 2 * m_frameLen,
                           mix ? m_mixSpectrum : m_chanSpectrum[channel],
                           m_chanScratch[mix ? 0 : channel]);
}

// The bands cover the bins contiguously, so one running bin index walks
// them in order.
void CNoiseSuppressor::ComputeBandPowers() {
    const Complex* spectrum = m_mixSpectrum;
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
