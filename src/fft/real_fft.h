#pragma once

#include "complex.h"
#include "fft.h"

// Real FFT of L = 2^order samples through one complex FFT of L/2 and a
// recombination step. The spectrum has L/2 + 1 bins (0 = DC, L/2 = Nyquist),
// the plain unnormalised DFT; Inverse(Forward(x)) = L * x. The
// recombination table is the shared one of the length.
class CRealFFT {
  public:
    explicit CRealFFT(int order, const VectorKernels& kernels = ActiveKernels());
    virtual ~CRealFFT();
    CRealFFT(const CRealFFT&) = delete;
    CRealFFT& operator=(const CRealFFT&) = delete;

    // False when the constructor could not obtain its CFFT or table.
    bool IsReady() const { return m_cfft != nullptr && m_cosTable != nullptr; }

    // frame: L floats; spectrum: L/2 + 1 bins. The input is read in full
    // before the output is written, so frame and spectrum may share memory
    // (the frame then at the spectrum's start).
    void Forward(const float* frame, Complex* spectrum);
    void Inverse(const Complex* spectrum, float* frame);

  private:
    const VectorKernels& m_kernels;
    CFFT* m_cfft = nullptr;
    int m_halfSize = 0;
    const float* m_cosTable = nullptr;  // m values, then the m sines
    const float* m_sinTable = nullptr;
};
