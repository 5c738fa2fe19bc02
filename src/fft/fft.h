#pragma once

#include <cstdint>

#include "engine/complex.h"
#include "fft/vector_kernels.h"

// Radix-2 complex FFT of fixed length n = 2^order, decimation in frequency,
// unnormalised in both directions, natural order in and out. The stages run
// on split real and imaginary arrays. One object serves one thread at a time
// (the split arrays are scratch).
class CFFT {
public:
    explicit CFFT(int order, const VectorKernels& kernels = ActiveKernels());
    virtual ~CFFT();
    CFFT(const CFFT&) = delete;
    CFFT& operator=(const CFFT&) = delete;

    // False when the constructor could not obtain its arrays.
    bool IsReady() const { return m_re != nullptr && m_bitRev != nullptr && m_twiddle != nullptr; }

    void Forward(const Complex* input, Complex* output) { Transform(input, output, false); }
    void Inverse(const Complex* input, Complex* output) { Transform(input, output, true); }
    // input and output may be the same array.
    void Transform(const Complex* input, Complex* output, bool inverse);

    // The steps of Transform, for callers that fill or read the split
    // arrays themselves: load, run the stages, store in natural order.
    float* SplitRe() { return m_re; }
    float* SplitIm() { return m_im; }
    void Load(const Complex* input) { m_kernels.deinterleave(input, m_re, m_im, Size()); }
    void RunStages(bool inverse);
    void Store(Complex* output) const;
    void Store(float* re, float* im) const;

    const VectorKernels& Kernels() const { return m_kernels; }
    static uint32_t BitReverse(uint32_t index, uint32_t bitCount);

private:
    uint32_t Size() const { return static_cast<uint32_t>(m_size); }
    void FillTwiddles(float* re, float* im, float sign) const;

    const VectorKernels& m_kernels;
    float* m_re = nullptr;  // split work arrays: m_im = m_re + n
    float* m_im = nullptr;
    float* m_twiddle = nullptr;  // forward re, im, then inverse re, im: n each
    uint32_t* m_bitRev = nullptr;
    int m_order = 0;
    int m_size = 0;
};
