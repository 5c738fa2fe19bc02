#pragma once

// The inner loops of the transforms, in one set of function pointers per
// instruction set. Every set gives the bits of the
// plain loops; the fastest one the processor supports is chosen once.
#include <cstdint>

#include "complex.h"

// The instruction sets that have kernels: the one registry of kernel sets.
// Every table of kernels (the transforms' here, the pipeline's) carries its
// set and is looked up by it.
enum class KernelSet { kPortable, kSse2, kAvx2, kNeon };
constexpr KernelSet kKernelSets[] = {KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2,
                                     KernelSet::kNeon};

struct VectorKernels {
    KernelSet set;
    const char* name;  // for messages
    // re[k], im[k] = input[k], k < n.
    void (*deinterleave)(const Complex* input, float* re, float* im, uint32_t n);
    // output[k] = {re[k], im[k]}, k < n.
    void (*interleave)(const float* re, const float* im, Complex* output, uint32_t n);
    // A windowed frame into the split arrays: re[k] = window[2k] * samples[2k],
    // im[k] = window[2k+1] * samples[2k+1] for k < pairs, then +0 up to n.
    void (*windowedDeinterleave)(const float* window, const float* samples, float* re, float* im,
                                 uint32_t pairs, uint32_t n);
    // The split arrays out through a scaled window: with the values
    // v[2k] = (window[2k] * scale) * re[k], v[2k+1] = (window[2k+1] * scale) * im[k]
    // for k < pairs, output[i] = output[i] + v[i] for i < added (added at
    // most 2 * pairs; output may be null when added is 0) and frame[i] = v[i]
    // for the rest, i < 2 * pairs.
    void (*windowedInterleave)(const float* re, const float* im, const float* window, float scale,
                               float* output, uint32_t added, float* frame, uint32_t pairs);
    // Every radix-2 stage of a length-2^order transform on split arrays,
    // from buffer 0 through both buffers, ending in natural order in buffer
    // order % 2. The twiddles of stage t start at index n - (n >> t).
    void (*fftStages)(float* const re[2], float* const im[2], const float* twRe, const float* twIm,
                      int order);
    // Real-FFT recombination of bins 1 .. m-1 (half length m), from the
    // split complex spectrum to the bins, and back.
    void (*recombineForward)(const float* re, const float* im, const float* cosTable,
                             const float* sinTable, Complex* bins, int m);
    void (*recombineInverse)(const Complex* bins, const float* cosTable, const float* sinTable,
                             float* re, float* im, int m);
    // recombineInverse of the bins times per-bin gains, each bin j taken as
    // {re * gain[j], im * gain[j]}. gain may be re itself: every gain is read
    // before the value at its index is written.
    void (*gainedRecombineInverse)(const Complex* bins, const float* gain, const float* cosTable,
                                   const float* sinTable, float* re, float* im, int m);
};

// The tables, one per kernels_*.cpp file, each constant-initialised: no code
// compiled for a wider instruction set runs before the processor check.
extern const VectorKernels kPortableKernels;
extern const VectorKernels kSse2Kernels;
extern const VectorKernels kAvx2Kernels;
extern const VectorKernels kNeonKernels;

// The set in use: on x86 AVX2 where the processor has it, else SSE2; NEON
// on AArch64; elsewhere the portable one.
const VectorKernels& ActiveKernels();
// The transforms of a set; null where this build or processor lacks it (the
// portable set is always there).
const VectorKernels* KernelsFor(KernelSet set);
