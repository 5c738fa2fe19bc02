#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fft/real_fft.h"
#include "state/noise_suppressor.h"
#include "state/pipeline_kernels.h"

namespace {

// NaN, infinities (an uninitialised or overflowed host buffer) and samples of
// magnitude 2^64 or more enter the engine as silence. Below the bound every
// sum the pipeline forms (the down-mix of up to 2^31 channels, transforms of
// 1024 points each way, the overlap-add) stays below 2^96, so the output is
// finite; a band power, a square, may still overflow, and the estimation then
// starts again. One integer compare of the magnitude bits covers all of
// these, whatever the floating-point mode and without raising a flag.
constexpr uint32_t kMagnitudeBits = 0x7fffffffu;
constexpr uint32_t kSilencedFrom = 0x5f800000u;  // 2^64

float Bounded(float sample) {
    uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    return (bits & kMagnitudeBits) >= kSilencedFrom ? 0.0f : sample;
}

}  // namespace

// Every channel's history moves on by one block and takes the block's
// samples; then the output block takes the tail of each channel's previous
// frame, which its synthesis completes. The whole input is read before any
// output is written, so the two blocks may overlap in any way.
void CNoiseSuppressor::StageChannels(const float* input, float* output) {
    const int n = m_frameLen;
    const int c = m_channels;
    const int h = m_historyLen;
    for (int ch = 0; ch < c; ++ch) {
        float* history = m_chanHistory[ch];
        std::memmove(history, history + n, static_cast<std::size_t>(h) * sizeof(float));
        float* staged = history + h;
        for (int i = 0; i < n; ++i)
            staged[i] = Bounded(input[static_cast<std::ptrdiff_t>(i) * c + ch]);
    }
    for (int ch = 0; ch < c; ++ch) {
        const float* tail = FrameOf(m_chanSpectrum[ch]) + h;
        for (int i = 0; i < n; ++i) output[static_cast<std::ptrdiff_t>(i) * c + ch] = tail[i];
    }
}

// The down-mix of the staged channel blocks, scaled by 1 / sqrt(C).
void CNoiseSuppressor::MixDown() {
    const int n = m_frameLen;
    const int h = m_historyLen;
    std::memmove(m_mixHistory, m_mixHistory + n, static_cast<std::size_t>(h) * sizeof(float));
    m_kernels->mixDown(m_chanHistory, m_channels, h, m_mixScale, m_mixHistory + h, n);
}

float* CNoiseSuppressor::WindowFrame(int channel) {
    const bool mix = channel < 0;
    const float* history = mix ? m_mixHistory : m_chanHistory[channel];
    float* frame = FrameOf(mix ? m_mixSpectrum : m_chanSpectrum[channel]);
    const int used = 2 * m_frameLen;
    m_kernels->multiply(m_window, history, frame, used);
    std::memset(frame + used, 0, static_cast<std::size_t>(m_fftSize - used) * sizeof(float));
    return frame;
}

void CNoiseSuppressor::AnalyseFrame(int channel) {
    Complex* spectrum = channel < 0 ? m_mixSpectrum : m_chanSpectrum[channel];
    TransformFor(channel)->Forward(WindowFrame(channel), spectrum);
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
