#pragma once

#include "complex.h"
#include "vector_kernels.h"

// Real FFT of L = 2^order samples through one complex FFT of m = L/2 and a
// recombination step. The spectrum has m + 1 bins (0 = DC, m = Nyquist),
// the plain unnormalised DFT; Inverse(Forward(x)) = L * x.
//
// The object holds only the shared tables of the length (twiddles and
// recombination), so one serves any number of threads. The work arrays are
// the caller's: every transform runs its stages between the spectrum's
// memory (m + 1 bins, 2m + 2 floats) and a scratch of L floats, each
// holding m real parts and then m imaginary parts while the stages run.
class CRealFFT {
  public:
    explicit CRealFFT(int order, const VectorKernels& kernels = ActiveKernels());

    // False when the order is beyond the tables (kMaxFftOrder + 1).
    bool IsReady() const { return m_twiddle != nullptr && m_cosTable != nullptr; }

    // frame: L floats, not the spectrum's memory; scratch: L floats.
    void Forward(const float* frame, Complex* spectrum, float* scratch) const;
    void Inverse(const Complex* spectrum, float* frame, float* scratch) const;

    // Forward of the windowed frame window[i] * samples[i] for i < count
    // (even, at most L), zero-padded to L: the products are formed in the
    // load of the transform's first stage.
    void ForwardWindowed(const float* window, const float* samples, int count, Complex* spectrum,
                         float* scratch) const;
    // Inverse of the bins times their gains (m + 1 floats; gain may be the
    // scratch itself, which is read before it is written) through a scaled
    // window: frame[i] = (window[i] * scale) * x[i] for i < count (even, at
    // most L) only, formed in the last store. The frame goes to
    // FrameOf(spectrum, scratch), which is returned; the spectrum is lost.
    // Its first `added` samples (at most count) go instead to
    // output[i] = output[i] + frame[i], an overlap-add in the same store;
    // output may be null when added is 0.
    float* InverseWindowed(Complex* spectrum, const float* gain, const float* window, float scale,
                           int count, float* scratch, float* output = nullptr, int added = 0) const;
    // Where InverseWindowed leaves its frame: the spectrum's memory or the
    // scratch, whichever its last stage did not write. Fixed by the length.
    float* FrameOf(Complex* spectrum, float* scratch) const {
        return ResultBuffer() == 0 ? reinterpret_cast<float*>(spectrum) : scratch;
    }

  private:
    // The stages leave their result in buffer 0 or 1 (order % 2 of the
    // complex transform); the buffer pair is chosen around that.
    int ResultBuffer() const { return m_complexOrder % 2; }
    // Runs the stages between the two buffers, the input in `first`; each
    // buffer is m real parts then m imaginary parts. Returns the result's.
    const float* RunStages(float* first, float* second, bool inverse) const;
    void RecombineForward(const float* result, Complex* spectrum) const;

    const VectorKernels& m_kernels;
    int m_complexOrder = 0;
    int m_halfSize = 0;
    const float* m_twiddle = nullptr;   // forward re, im, then inverse re, im: m each
    const float* m_cosTable = nullptr;  // m values, then the m sines
    const float* m_sinTable = nullptr;
};
