#include "state/noise_suppressor.h"

#include <new>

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
    const int n = m_frameLen;
    const int c = m_channels;
    const int history = m_historyLen + n;  // the last 2N samples
    const int b = m_bandCount;
    // A spectrum's L/2 + 1 bins also hold its L-sample frame (see FrameOf).
    const int bins = m_halfFftSize + 1;
    const std::size_t block = static_cast<std::size_t>(n) * static_cast<std::size_t>(c);

    m_bandWeight = AllocArray<float>(b);
    m_outputBuf = AllocArray<float>(block);
    m_bandPower = AllocArray<float>(b);
    m_binGain = AllocArray<float>(bins);
    m_prevBandPower = AllocArray<float>(b);
    m_smoothPower = AllocArray<float>(b);
    m_noisePower = AllocArray<float>(b);
    m_prioriSnr = AllocArray<float>(b);
    m_bandGain = AllocArray<float>(b);
    m_bandNoiseLikelihood = AllocArray<float>(b);
    m_window = AcquireWindow(n);
    if (!m_bandWeight || !m_outputBuf || !m_bandPower || !m_binGain || !m_prevBandPower ||
        !m_smoothPower || !m_noisePower || !m_prioriSnr || !m_bandGain || !m_bandNoiseLikelihood ||
        !m_window) {
        return false;
    }

    m_chanHistory = AllocArray<float*>(c);
    m_chanSpectrum = AllocArray<Complex*>(c);
    if (!m_chanHistory || !m_chanSpectrum) return false;
    for (int ch = 0; ch < c; ++ch) {
        m_chanHistory[ch] = AllocArray<float>(history);
        m_chanSpectrum[ch] = AllocArray<Complex>(bins);
        if (!m_chanHistory[ch] || !m_chanSpectrum[ch]) return false;
    }
    if (m_mixIsChannel) {
        m_mixHistory = m_chanHistory[0];
        m_mixSpectrum = m_chanSpectrum[0];
        return true;
    }
    m_mixHistory = AllocArray<float>(history);
    m_mixSpectrum = AllocArray<Complex>(bins);
    return m_mixHistory != nullptr && m_mixSpectrum != nullptr;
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

    FreeArray(m_bandWeight);
    FreeArray(m_outputBuf);
    if (m_mixIsChannel) {
        m_mixHistory = nullptr;
        m_mixSpectrum = nullptr;
    }
    FreeArray(m_mixHistory);
    FreeArray(m_mixSpectrum);
    FreeArray(m_bandPower);
    FreeArray(m_binGain);
    FreeArray(m_prevBandPower);
    FreeArray(m_smoothPower);
    FreeArray(m_noisePower);
    FreeArray(m_prioriSnr);
    FreeArray(m_bandGain);
    FreeArray(m_bandNoiseLikelihood);
    ReleaseWindow(m_window);
    m_window = nullptr;
    FreeArray(m_fft);
    for (int ch = 0; ch < m_channels; ++ch) {
        if (m_chanHistory != nullptr) FreeArray(m_chanHistory[ch]);
        if (m_chanSpectrum != nullptr) FreeArray(m_chanSpectrum[ch]);
    }
    FreeArray(m_chanHistory);
    FreeArray(m_chanSpectrum);
}
