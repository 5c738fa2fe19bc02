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

// Per band: the sum of its bins' re^2 + im^2 in bin order, from 0, over its
// width, at least 1e-9.
void CNoiseSuppressor::ComputeBandPowers() {
    m_kernels->bandPowers(m_mixSpectrum, m_bandTable, m_bandCount, kSingleBinBands, m_bandPower);
}
