#include "state/noise_suppressor.h"

#include <cstdint>
#include <new>
#include <type_traits>

#include "ans.h"
#include "common/allocation.h"
#include "common/float_math.h"
#include "engine/window_table.h"
#include "fft/real_fft.h"
#include "state/pipeline_kernels.h"

bool CNoiseSuppressor::Initialize(int frameLen, int channels, int sampleRate, float suppressDb,
                                  bool useWorkers) {
    m_useWorkers = useWorkers;
    m_mixIsChannel = channels == 1 && !useWorkers;
    m_adaptNoise = 0;
    m_flatness = 0.0f;

    const RateConfig& config = ConfigForRate(sampleRate);
    m_frameLen = frameLen;
    m_sampleRate = sampleRate;
    m_fftSize = config.fftSize;
    m_bandCount = config.bandCount;
    m_bandTable = config.bandTable;
    m_fade = FadeFractions(sampleRate);
    m_kernels = &ActivePipelineKernels();
    m_statBandBegin = kStatBandBegin;
    m_statBandEnd = config.statBandEnd;

    m_halfFftSize = m_fftSize / 2;
    m_historyLen = frameLen;
    m_channels = channels;
    m_frameCount = 0;
    m_initFrames = (m_sampleRate * 200 / frameLen) / 1000;
    m_mixScale = 1.0f / Sqrt(static_cast<float>(channels));

    m_mode = ANS_MODE_DEFAULT;

    SetGainFloor(suppressDb);
    if (!AllocateBuffers()) return false;
    if (!m_minimumFloor.Initialize(m_bandCount, CMinimumFloor::WindowFrames(sampleRate, frameLen)))
        return false;
    ResetEstimation();

    const float logL = Log(static_cast<float>(m_fftSize));
    const float log2 = Log(2.0f);
    const int order = static_cast<int>(static_cast<double>(logL / log2) + 0.5);
    const int transforms = TransformCount();
    m_fft = AllocArray<CRealFFT*>(transforms);
    if (m_fft == nullptr) return false;
    for (int i = 0; i < transforms; ++i) {
        m_fft[i] = new (std::nothrow) CRealFFT(order);
        if (m_fft[i] == nullptr || !m_fft[i]->IsReady()) return false;
    }

    m_ifftScale = 1.0f / static_cast<float>(m_fftSize);
    if (m_useWorkers && !StartWorkers()) return false;
    ComputeBandWeights(suppressDb);
    return true;
}

bool CNoiseSuppressor::AllocateBuffers() {
    const std::size_t n = static_cast<std::size_t>(m_frameLen);
    const std::size_t c = static_cast<std::size_t>(m_channels);
    const std::size_t history = static_cast<std::size_t>(m_historyLen) + n;  // the last 2N samples
    const std::size_t b = static_cast<std::size_t>(m_bandCount);
    // A spectrum's L/2 + 1 bins also hold its L-sample frame (see FrameOf).
    const std::size_t bins = static_cast<std::size_t>(m_halfFftSize) + 1;

    m_window = AcquireWindow(m_frameLen);
    if (m_window == nullptr) return false;

    // Every array in one zero-filled block, each on a cache line of its own:
    // the first pass measures the block, the second places the arrays in it.
    char* block = nullptr;
    std::size_t size = 0;
    bool fits = true;
    for (int pass = 0; pass < 2; ++pass) {
        size = 0;
        auto place = [&](auto*& array, std::size_t count) {
            using T = std::remove_reference_t<decltype(*array)>;
            const std::size_t room = SIZE_MAX - size - kArrayAlignment;
            if (count > room / sizeof(T)) fits = false;
            array = block != nullptr ? reinterpret_cast<T*>(block + size) : nullptr;
            if (fits) size += (count * sizeof(T) + kArrayAlignment - 1) & ~(kArrayAlignment - 1);
        };
        place(m_bandWeight, b);
        place(m_bandPower, b);
        place(m_prevBandPower, b);
        place(m_smoothPower, b);
        place(m_noisePower, b);
        place(m_prioriSnr, b);
        place(m_bandGain, b);
        place(m_bandNoiseLikelihood, b);
        place(m_binGain, bins);
        place(m_chanHistory, c);
        place(m_chanSpectrum, c);
        place(m_chanFrame, c);
        for (std::size_t ch = 0; ch < c; ++ch) {
            float* channelHistory = nullptr;
            Complex* channelSpectrum = nullptr;
            place(channelHistory, history);
            place(channelSpectrum, bins);
            if (block != nullptr) {
                m_chanHistory[ch] = channelHistory;
                m_chanSpectrum[ch] = channelSpectrum;
                m_chanFrame[ch] = FrameOf(channelSpectrum);
            }
        }
        if (!fits) return false;
        if (m_mixIsChannel) {
            m_mixHistory = m_chanHistory != nullptr ? m_chanHistory[0] : nullptr;
            m_mixSpectrum = m_chanSpectrum != nullptr ? m_chanSpectrum[0] : nullptr;
        } else {
            place(m_mixHistory, history);
            place(m_mixSpectrum, bins);
        }
        if (pass == 0) {
            block = AllocArray<char>(size);
            if (block == nullptr) return false;
            m_arrays = block;
        }
    }
    return fits;
}

void CNoiseSuppressor::ResetEstimation() {
    for (int k = 0; k < m_bandCount; ++k) {
        m_prevBandPower[k] = 0.0f;
        m_smoothPower[k] = 1.0f;
        m_noisePower[k] = 1.0f;
        m_prioriSnr[k] = 1.0f;
        m_bandGain[k] = 1.0f;
    }
    m_frameCount = 0;
    m_flatness = 0.0f;
    m_meanPrioriSnr = 0.0f;
    m_noiseLikelihood = 1.0f;
    m_parityCount = 0;
    m_adaptNoise = 0;
    m_minimumFloor.Reset();
}

void CNoiseSuppressor::SetGainFloor(float suppressDb) {
    float d = suppressDb;
    if (d != d) d = ANS_DEPTH_MAX_DB;  // NaN: the shallowest depth
    if (d > ANS_DEPTH_MAX_DB) d = ANS_DEPTH_MAX_DB;
    if (d < ANS_DEPTH_MIN_DB) d = ANS_DEPTH_MIN_DB;
    m_gainFloor = Pow(10.0f, d / 20.0f);
}

bool CNoiseSuppressor::SetMode(int mode) {
    if (mode != ANS_MODE_DEFAULT && mode != ANS_MODE_SPEECH) return false;
    m_mode = mode;
    return true;
}

void CNoiseSuppressor::ComputeBandWeights(float suppressDb) {
    // The rise follows the depth given at set-up, unclamped; NaN counts as
    // the shallowest class.
    float s = 1.0f;
    if (suppressDb >= -10.0f || suppressDb != suppressDb) {
        s = 0.21f;
    } else if (suppressDb >= -20.0f) {
        s = 0.44f;
    } else if (suppressDb >= -30.0f) {
        s = 0.69f;
    }
    const float top = Pow(700.0f, 1.0f) - 1.0f;
    const float last = static_cast<float>(m_bandCount - 1);
    for (int k = 0; k < m_bandCount; ++k) {
        const float t = static_cast<float>(k) / last;
        float alpha = (Pow(700.0f, t) - 1.0f) / top * s + 1.0f;
        if (alpha < 1.0f) alpha = 1.0f;
        m_bandWeight[k] = alpha;
    }
}

CNoiseSuppressor::~CNoiseSuppressor() {
    if (m_useWorkers) StopWorkers();

    if (m_fft != nullptr) {
        for (int i = 0; i < TransformCount(); ++i) {
            delete m_fft[i];
            m_fft[i] = nullptr;
        }
    }

    ReleaseWindow(m_window);
    m_window = nullptr;
    FreeArray(m_fft);
    FreeArray(m_arrays);  // every array of AllocateBuffers
}
