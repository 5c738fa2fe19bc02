#pragma once

// The inner loops of the frame pipeline, in one set of function pointers per
// instruction set, on the lanes of the transforms' kernels. Every set gives
// the bits of the plain loops; the set in use is the one the transforms use.
#include "fft/vector_kernels.h"
#include "state/band_tables.h"

struct PipelineKernels {
    KernelSet set;
    const char* name;  // for messages
    // mix[i] = (((0 + channels[0][at + i]) + channels[1][at + i]) + ...) * scale.
    void (*mixDown)(const float* const* channels, int channelCount, int at, float scale, float* mix,
                    int n);
    // The band gains spread over the bins: flat up to each band's middle,
    // then a linear cross-fade towards the next band's gain,
    // gain * (1 - f) + next * f with f and 1 - f from FadeFractions, as the
    // table's plan (PlanSpreading) lays it out.
    void (*spreadGains)(const SpreadPlan& plan, const float* gain, const float* fade,
                        float* binGain);
    // out[i] = Log10(x[i]) and out[i] = Log(x[i]) (common/float_math.h), bit
    // for bit; see log_kernel.h.
    void (*decimalLog)(const float* x, float* out, int n);
    void (*naturalLog)(const float* x, float* out, int n);

    // The interleaved block of `channels` channels and the channels' own
    // arrays, frame i of the block at [i * channels, (i + 1) * channels).
    // blocks[ch][at + i] = input[i * channels + ch], bounded: +0 where the
    // sample's magnitude is 2^64 or more, infinite or NaN (decided on the
    // magnitude bits, so no floating-point flag is raised).
    void (*deinterleave)(const float* input, int channels, float* const* blocks, int at, int n);
    // output[i * channels + ch] = blocks[ch][at + i].
    void (*interleave)(const float* const* blocks, int channels, int at, float* output, int n);
    // output[i * channels + ch] = output[i * channels + ch] + blocks[ch][at + i].
    void (*addInterleaved)(const float* const* blocks, int channels, int at, float* output, int n);

    // The noise estimation's per-band loops over n bands, each the plain
    // loop of its stage in src/estimation/ bit for bit, with the bands as
    // lanes (estimation/estimation_kernels_impl.h).
    // The mean power of each band of the spectrum (ComputeBandPowers).
    // Bands 0 .. single - 1 are one bin each, band k the bin k (the table's
    // leading kSingleBinBands or fewer).
    void (*bandPowers)(const Complex* spectrum, const BandRange* bands, int bandCount, int single,
                       float* power);
    // xi[k], the a-priori SNR (EstimateSnr); weight: the previous frame's term's.
    void (*prioriSnr)(const float* power, const float* noise, const float* prevPower,
                      const float* gain, double weight, float* xi, int n);
    // The noise presence of each band from log10 of its SNR, within [low, high] dB.
    void (*bandPresence)(const float* logSnr, float low, float high, float* presence, int n);
    // The gain of each band (ApplyGainRule); q: the frame's noise presence.
    void (*gainRule)(const float* xi, const float* presence, const float* weight, float q,
                     float floor, float* gain, int n);
    // The smoothed band powers (SmoothBandPower), n >= 2.
    void (*smoothPower)(const float* power, float* smooth, int n);
    // The noise estimate's step of FollowFlatness and of FollowPresence.
    void (*followFlatness)(const float* smooth, float rise, float* noise, int n);
    void (*followPresence)(const float* smooth, const float* presence, double q, float* noise,
                           int n);
};

// The tables, one per pipeline_kernels_*.cpp file, each constant-initialised:
// no code compiled for a wider instruction set runs before the processor check.
extern const PipelineKernels kPortablePipelineKernels;
extern const PipelineKernels kSse2PipelineKernels;
extern const PipelineKernels kAvx2PipelineKernels;
extern const PipelineKernels kNeonPipelineKernels;

// The set of the same instruction set as ActiveKernels().
const PipelineKernels& ActivePipelineKernels();
// The pipeline kernels of a set: null where the transforms' set of it is
// (KernelsFor), so the two tables always come in pairs.
const PipelineKernels* PipelineKernelsFor(KernelSet set);
