/*
 * Sets up, configures and tears down one noise suppression engine; the processing of blocks is not
 * done here. Initialize derives every size from the block length, the channel count and the rate's
 * configuration, then allocates, resets the estimation, starts the workers if asked and picks the
 * band weights. Nearly all arrays live in one block owned by m_arrays, while the window, the band
 * table and the band weights are shared tables that are only pointed to. A failed step returns
 * false without undoing earlier ones, and ansInit then deletes the engine, so the destructor does
 * the releasing.
 */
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
    // Set before any step that can fail, because the destructor reads it to decide whether to stop
    // workers.
    m_useWorkers = useWorkers;
    // A lone channel without workers is its own mixture, so the mix pointers alias channel 0's
    // arrays and no second copy is placed.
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
    m_spreadPlan = &SpreadPlanFor(sampleRate);
    m_kernels = &ActivePipelineKernels();
    m_statBandBegin = kStatBandBegin;
    m_statBandEnd = config.statBandEnd;

    m_halfFftSize = m_fftSize / 2;
    m_historyLen = frameLen;
    m_channels = channels;
    m_frameCount = 0;
    // Whole blocks in 200 ms, rounded down: 48000 Hz with blocks of 480 gives 9600000 / 480 =
    // 20000, then 20.
    m_initFrames = (m_sampleRate * 200 / frameLen) / 1000;
    // Four channels give 0.5; one gives exactly 1, in keeping with the mix sharing that channel's
    // arrays.
    m_mixScale = 1.0f / Sqrt(static_cast<float>(channels));

    m_mode = ANS_MODE_DEFAULT;

    SetGainFloor(suppressDb);
    // The sizes, the channel count and m_mixIsChannel must be set by now; ResetEstimation then
    // writes into the new arrays.
    if (!AllocateBuffers()) return false;
    ResetEstimation();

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
    const std::size_t bins = static_cast<std::size_t>(m_halfFftSize) + 1;
    const std::size_t scratch = static_cast<std::size_t>(m_fftSize);

    // The base-2 logarithm of the transform length; adding 0.5 before truncating absorbs a
    // quotient that falls just short of a whole number, so 512 gives 9.
    const float logL = Log(static_cast<float>(m_fftSize));
    const float log2 = Log(2.0f);
    const int order = static_cast<int>(static_cast<double>(logL / log2) + 0.5);

    m_window = AcquireWindow(m_frameLen);
    if (m_window == nullptr) return false;

    // Everything in one zero-filled block, each array on a cache line of its
    // own, the small records (the transform, the channels' pointers) packed
    // together: the first pass measures the block, the second places the
    // arrays in it.
    char* block = nullptr;
    std::size_t size = 0;
    bool fits = true;
    CRealFFT* transform = nullptr;
    float* floorStorage = nullptr;
    // Both passes must make the same calls in the same order with the same counts, or the second
    // would place arrays beyond the size the first measured. A new array therefore needs only one
    // more place call inside this loop.
    for (int pass = 0; pass < 2; ++pass) {
        size = 0;
        auto place = [&](auto*& array, std::size_t count, std::size_t alignment = kArrayAlignment) {
            using T = std::remove_reference_t<decltype(*array)>;
            array = nullptr;
            // Keeps the rounding up below from wrapping; once fits is false, later calls only null
            // their pointer.
            if (!fits || size > SIZE_MAX - alignment) {
                fits = false;
                return;
            }
            // Rounds up to a multiple of the alignment, which must be a power of two: size 100
            // with alignment 64 gives 163 & ~63 = 128.
            const std::size_t start = (size + alignment - 1) & ~(alignment - 1);
            // Dividing the remaining room avoids forming a product that could itself overflow.
            if (count > (SIZE_MAX - start) / sizeof(T)) {
                fits = false;
                return;
            }
            if (block != nullptr) array = reinterpret_cast<T*>(block + start);
            size = start + count * sizeof(T);
        };
        place(transform, 1, alignof(CRealFFT));
        // Constructed in the second pass only, and ahead of the channel loop, which calls FrameOf
        // on it.
        if (transform != nullptr) m_fft = new (transform) CRealFFT(order);
        place(m_chanHistory, c, alignof(float*));
        place(m_chanSpectrum, c, alignof(Complex*));
        place(m_chanScratch, c, alignof(float*));
        place(m_chanFrame, c, alignof(float*));
        place(floorStorage, static_cast<std::size_t>(CMinimumFloor::StorageFloats(m_bandCount)));
        place(m_bandPower, b);
        place(m_prevBandPower, b);
        place(m_smoothPower, b);
        place(m_noisePower, b);
        place(m_prioriSnr, b);
        place(m_bandGain, b);
        place(m_bandNoiseLikelihood, b);
        for (std::size_t ch = 0; ch < c; ++ch) {
            float* channelHistory = nullptr;
            Complex* channelSpectrum = nullptr;
            float* channelScratch = nullptr;
            place(channelHistory, history);
            place(channelSpectrum, bins);
            place(channelScratch, scratch);
            if (block != nullptr) {
                m_chanHistory[ch] = channelHistory;
                m_chanSpectrum[ch] = channelSpectrum;
                m_chanScratch[ch] = channelScratch;
                m_chanFrame[ch] = m_fft->FrameOf(channelSpectrum, channelScratch);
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
            // Stored at once, so that the destructor frees the block if a later step fails.
            m_arrays = block;
        }
    }
    if (!fits) return false;
    // The bin gains have no storage of their own: writing them overwrites channel 0's scratch or
    // the mixture's spectrum, whose contents must no longer be needed by then.
    m_binGain = m_mixIsChannel ? m_chanScratch[0] : reinterpret_cast<float*>(m_mixSpectrum);
    if (!m_fft->IsReady()) return false;
    m_minimumFloor.Initialize(m_bandCount, CMinimumFloor::WindowFrames(m_sampleRate, m_frameLen),
                              floorStorage);
    return true;
}

// Needs the arrays of AllocateBuffers and an initialised m_minimumFloor. The noise power starts at
// 1 rather than 0 because the a-priori SNR divides by it. Sample histories, gain floor and mode
// are left alone.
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
    // Decibels to an amplitude factor: a depth of -20 gives 10^-1 = 0.1.
    m_gainFloor = Pow(10.0f, d / 20.0f);
}

// An unknown mode leaves the current one in force, and ansSetMode reports the false as -1.
bool CNoiseSuppressor::SetMode(int mode) {
    if (mode != ANS_MODE_DEFAULT && mode != ANS_MODE_SPEECH) return false;
    m_mode = mode;
    return true;
}

// Each bound belongs to the shallower class: -10 gives 0, -20 gives 1, -25 gives 2 and -31 gives
// 3. A later SetGainFloor changes the floor but not these weights.
void CNoiseSuppressor::ComputeBandWeights(float suppressDb) {
    // The rise follows the depth given at set-up, unclamped; NaN counts as
    // the shallowest class. The weights are the shared table of the row.
    int riseClass = 3;
    if (suppressDb >= -10.0f || suppressDb != suppressDb) {
        riseClass = 0;
    } else if (suppressDb >= -20.0f) {
        riseClass = 1;
    } else if (suppressDb >= -30.0f) {
        riseClass = 2;
    }
    m_bandWeight = BandWeights(m_sampleRate, riseClass);
}

CNoiseSuppressor::~CNoiseSuppressor() {
    // The workers go first, since the window and the block they may still be reading are released
    // next.
    if (m_useWorkers) StopWorkers();

    ReleaseWindow(m_window);
    m_window = nullptr;
    // Everything of AllocateBuffers, the transform (which holds only
    // pointers to shared tables) included.
    static_assert(std::is_trivially_destructible_v<CRealFFT>);
    FreeArray(m_arrays);
}
