#include "fft/real_fft.h"
#include "state/noise_suppressor.h"
#include "state/pipeline_kernels.h"

// Once per frame, before any channel's synthesis (and before the workers
// are released): every channel applies the same per-bin gains.
void CNoiseSuppressor::SpreadGains() {
    m_kernels->spreadGains(*m_spreadPlan, m_bandGain, m_fade, m_binGain);
}

// The bins' gains are applied in the inverse's first load and the scaled
// synthesis window in its last store, which writes the 2N samples of the
// frame that are read (m_chanFrame): N into the output, N as the next
// block's tail.
void CNoiseSuppressor::SynthesiseFrame(int channel) {
    m_fft->InverseWindowed(m_chanSpectrum[channel], m_binGain, m_window, m_ifftScale,
                           2 * m_frameLen, m_chanScratch[channel]);
}

// The output block holds each channel's previous tail (StageChannels); the
// first N samples of every channel's new frame are added to it in one pass,
// on the caller's thread once every channel (and worker) is done: the
// workers never share the block's cache lines.
void CNoiseSuppressor::OverlapAdd(float* output) {
    m_kernels->addInterleaved(m_chanFrame, m_channels, 0, output, m_frameLen);
}

// Every channel's analysis (where the down-mix's was not its own) and
// synthesis, on the workers or here, then the overlap-add. A lone channel
// without workers adds its frame's first N samples to the output in the
// inverse's last store (the same sums, output + sample), which writes only
// the N samples that stay as the next tail: one pass over the block less.
void CNoiseSuppressor::SynthesiseChannels(float* output) {
    if (m_mixIsChannel) {
        m_fft->InverseWindowed(m_chanSpectrum[0], m_binGain, m_window, m_ifftScale, 2 * m_frameLen,
                               m_chanScratch[0], output, m_frameLen);
        return;
    }
    if (m_useWorkers) {
        DispatchChannels();
    } else {
        for (int c = 0; c < m_channels; ++c) {
            AnalyseFrame(c);
            SynthesiseFrame(c);
        }
    }
    OverlapAdd(output);
}
