#pragma once

#include <cstdint>

#include "complex.h"
#include "vector_kernels.h"

// Radix-2 complex FFT of fixed length n = 2^order, decimation in frequency,
// unnormalised in both directions, natural order in and out. The stages run
// self-sorting between two pairs of split real and imaginary arrays, so no
// bit-reversal pass is needed. One object serves one thread at a time (the
// split arrays are scratch); the twiddles are the shared table of the length.
class CFFT {
  public:
    explicit CFFT(int order, const VectorKernels& kernels = ActiveKernels());
    virtual ~CFFT();
    CFFT(const CFFT&) = delete;
    CFFT& operator=(const CFFT&) = delete;

    // False when the constructor could not obtain its arrays or the order
    // is beyond the tables (kMaxFftOrder).
    bool IsReady() const { return m_buffers != nullptr && m_twiddle != nullptr; }

    void Forward(const Complex* input, Complex* output) { Transform(input, output, false); }
    void Inverse(const Complex* input, Complex* output) { Transform(input, output, true); }
    // input and output may be the same array.
    void Transform(const Complex* input, Complex* output, bool inverse);

    // The steps of Transform, for callers that fill or read the split
    // arrays themselves: load (or write InputRe/InputIm), run the stages,
    // then read ResultRe/ResultIm or store.
    float* InputRe() { return m_re[0]; }
    float* InputIm() { return m_im[0]; }
    const float* ResultRe() const { return m_re[m_order % 2]; }
    const float* ResultIm() const { return m_im[m_order % 2]; }
    void Load(const Complex* input) { m_kernels.deinterleave(input, m_re[0], m_im[0], Size()); }
    void RunStages(bool inverse);
    void Store(Complex* output) const {
        m_kernels.interleave(ResultRe(), ResultIm(), output, Size());
    }

  private:
    uint32_t Size() const { return static_cast<uint32_t>(m_size); }

    const VectorKernels& m_kernels;
    void* m_block = nullptr;     // the allocation the arrays lie in
    float* m_buffers = nullptr;  // re, im of buffer 0, then of buffer 1: n each
    float* m_re[2] = {nullptr, nullptr};
    float* m_im[2] = {nullptr, nullptr};
    const float* m_twiddle = nullptr;  // forward re, im, then inverse re, im: n each
    int m_order = 0;
    int m_size = 0;
};
