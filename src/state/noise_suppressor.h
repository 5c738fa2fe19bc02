#pragma once

#include <pthread.h>

#include <cstdint>

#include "fft/complex.h"
#include "state/band_tables.h"
#include "state/minimum_floor.h"

class CRealFFT;
class CThreadSignal;
struct PipelineKernels;

// The engine behind a handle: configuration, every buffer of the frame
// pipeline, the noise-estimation state and, when enabled, the channel
// workers. Created zero-filled by ansInit and set up by Initialize.
class CNoiseSuppressor {
  public:
    ~CNoiseSuppressor();

    // Returns false when memory or a worker thread could not be obtained;
    // the destructor then releases whatever was obtained.
    bool Initialize(int frameLen, int channels, int sampleRate, float suppressDb, bool useWorkers);
    void SetGainFloor(float suppressDb);
    bool SetMode(int mode);  // false for an unknown mode, which changes nothing
    void ProcessFrame(const float* input, float* output);

    // Frame pipeline; a negative channel selects the down-mix. Staging, the
    // down-mix, the gain spreading and the overlap-add run once per frame on
    // the caller's thread, the analysis and synthesis of each channel on its
    // worker.
    void StageChannels(const float* input, float* output);
    void MixDown();
    void AnalyseFrame(int channel);  // windows the history and transforms it
    void ComputeBandPowers();        // of the down-mix's spectrum
    void SpreadGains();
    void SynthesiseFrame(int channel);       // the channel's frame, windowed, in its array
    void OverlapAdd(float* output);          // every channel's new frame into the output
    void SynthesiseChannels(float* output);  // every channel's frame, overlap-added

    // Noise estimation and gain, once per frame on the caller's thread.
    void ComputeGains();
    void EstimateSnr();
    void ApplyGainRule();
    void EstimateNoisePresence();
    void UpdateFlatness();  // and, in the same pass, the mean a-priori SNR
    void TrackNoise();
    void SmoothBandPower();
    void FollowFlatness();
    void FollowPresence();

    // Channel workers.
    bool StartWorkers();
    void DispatchChannels();  // each channel's analysis and synthesis on its worker
    void StopWorkers();
    void WorkerLoop(int channel);

  private:
    // The tests' one way into the fields (tests/engine_access.h).
    friend struct EngineAccess;

    // Scalar configuration, fixed at set-up.
    int m_frameLen;
    int m_fftSize;
    int m_halfFftSize;
    int m_historyLen;
    int m_channels;
    int m_sampleRate;
    int m_bandCount;
    int m_statBandBegin;
    int m_statBandEnd;
    int m_initFrames;
    const BandRange* m_bandTable;
    const float* m_fade;             // the gain spreading's cross-fade (FadeFractions)
    const SpreadPlan* m_spreadPlan;  // its stores (SpreadPlanFor)
    const PipelineKernels* m_kernels;
    float m_ifftScale;
    float m_mixScale;  // 1 / sqrt(C), the down-mix scale
    bool m_useWorkers;
    // One channel without workers: the down-mix arrays are the channel's.
    // The down-mix (0 + x) * 1 differs from the channel only where x is -0,
    // and a sign of zero changes no value but zeros through the transform
    // (nor the NaN any invalid operation yields), and no square: so the
    // channel's spectrum gives the down-mix's band powers bit for bit, and
    // one forward transform serves both.
    bool m_mixIsChannel;

    // State changed by the host or by processing.
    float m_gainFloor;
    int m_frameCount;
    float m_noiseLikelihood;
    float m_meanPrioriSnr;
    float m_flatness;
    int m_parityCount;
    int m_adaptNoise;
    int m_mode;  // ANS_MODE_DEFAULT or ANS_MODE_SPEECH, from ansSetMode

    // Pipeline arrays. The transforms run between a spectrum array and a
    // scratch of L floats (fft/real_fft.h); the inverse leaves the frame in
    // one of the two, by the length (m_chanFrame): its first N samples
    // complete the block being made (a lone channel's go straight into it,
    // SynthesiseChannels), the next N stay there as the tail the next
    // block's staging reads. The down-mix borrows channel 0's scratch,
    // free while the down-mix is transformed.
    const float* m_window;  // shared by the engines of the same N (engine/window_table.h)
    char* m_arrays;         // the one block everything below lies in (AllocateBuffers)
    const CRealFFT* m_fft;  // tables only: every channel and worker uses it
    float* m_mixHistory;
    Complex* m_mixSpectrum;
    float* m_bandPower;
    // The band gains spread over the bins, shared by all channels, in memory
    // that is free from the spreading to the last synthesis: the down-mix's
    // spectrum, or with one channel (whose forward transform comes first)
    // the start of its scratch, which the inverse reads before it writes.
    float* m_binGain;
    float** m_chanHistory;
    Complex** m_chanSpectrum;
    float** m_chanScratch;
    float** m_chanFrame;  // where each channel's inverse leaves its frame (CRealFFT::FrameOf)

    // Noise-estimation arrays, B floats each.
    float* m_prevBandPower;
    float* m_smoothPower;
    float* m_noisePower;
    float* m_prioriSnr;
    float* m_bandNoiseLikelihood;
    float* m_bandGain;
    const float* m_bandWeight;  // shared by the engines of the same row and depth class
    // Speech mode's floor under the noise estimate; kept up to date in both
    // modes, so a switch to speech mode finds its history.
    CMinimumFloor m_minimumFloor;

    // Channel workers, present only with m_useWorkers.
    CThreadSignal* m_workSignals;
    CThreadSignal* m_doneSignals;
    CThreadSignal* m_readySignals;
    pthread_t* m_workers;
    int m_startedWorkers;  // threads started and not yet joined
    bool m_quit;

    bool AllocateBuffers();
    void ComputeBandWeights(float suppressDb);
    void ResetEstimation();
    bool EstimationIsFinite() const;
};
