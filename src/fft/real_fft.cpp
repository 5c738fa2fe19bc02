#include "real_fft.h"

#include "transform_tables.h"

CRealFFT::CRealFFT(int order, const VectorKernels& kernels)
    : m_kernels(kernels), m_complexOrder(order - 1), m_halfSize(1 << (order - 1)) {
    m_twiddle = FftTwiddles(m_complexOrder);
    m_cosTable = RecombinationTable(m_complexOrder);
    if (m_cosTable != nullptr) m_sinTable = m_cosTable + m_halfSize;
}

const float* CRealFFT::RunStages(float* first, float* second, bool inverse) const {
    const int m = m_halfSize;
    float* const re[2] = {first, second};
    float* const im[2] = {first + m, second + m};
    const float* twiddle = m_twiddle + (inverse ? 2 * m : 0);
    m_kernels.fftStages(re, im, twiddle, twiddle + m, m_complexOrder);
    return re[ResultBuffer()];
}

void CRealFFT::RecombineForward(const float* result, Complex* spectrum) const {
    const int m = m_halfSize;
    const float* re = result;
    const float* im = result + m;
    spectrum[0].re = re[0] + im[0];
    spectrum[0].im = 0.0f;
    spectrum[m].re = re[0] - im[0];
    spectrum[m].im = 0.0f;
    m_kernels.recombineForward(re, im, m_cosTable, m_sinTable, spectrum, m);
}

// The forward transforms load into the buffer that makes the stages end in
// the scratch, so that the recombination reads the scratch and writes the
// spectrum.
void CRealFFT::Forward(const float* frame, Complex* spectrum, float* scratch) const {
    const int m = m_halfSize;
    float* const bins = reinterpret_cast<float*>(spectrum);
    float* const first = ResultBuffer() == 0 ? scratch : bins;
    m_kernels.deinterleave(reinterpret_cast<const Complex*>(frame), first, first + m,
                           static_cast<uint32_t>(m));
    RecombineForward(RunStages(first, first == scratch ? bins : scratch, false), spectrum);
}

void CRealFFT::ForwardWindowed(const float* window, const float* samples, int count,
                               Complex* spectrum, float* scratch) const {
    const int m = m_halfSize;
    float* const bins = reinterpret_cast<float*>(spectrum);
    float* const first = ResultBuffer() == 0 ? scratch : bins;
    m_kernels.windowedDeinterleave(window, samples, first, first + m,
                                   static_cast<uint32_t>(count / 2), static_cast<uint32_t>(m));
    RecombineForward(RunStages(first, first == scratch ? bins : scratch, false), spectrum);
}

// The plain inverse keeps the spectrum: the stages run between the scratch
// and the frame and end in the scratch, which is interleaved into the frame.
void CRealFFT::Inverse(const Complex* spectrum, float* frame, float* scratch) const {
    const int m = m_halfSize;
    float* const first = ResultBuffer() == 0 ? scratch : frame;
    float* const re = first;
    float* const im = first + m;
    re[0] = spectrum[0].re + spectrum[m].re;
    im[0] = spectrum[0].re - spectrum[m].re;
    m_kernels.recombineInverse(spectrum, m_cosTable, m_sinTable, re, im, m);
    const float* result = RunStages(first, first == scratch ? frame : scratch, true);
    m_kernels.interleave(result, result + m, reinterpret_cast<Complex*>(frame),
                         static_cast<uint32_t>(m));
}

// The windowed inverse recombines into the scratch and runs the stages
// between it and the spectrum's memory; the frame goes to the other one.
float* CRealFFT::InverseWindowed(Complex* spectrum, const float* gain, const float* window,
                                 float scale, int count, float* scratch, float* output,
                                 int added) const {
    const int m = m_halfSize;
    float* const re = scratch;
    float* const im = scratch + m;
    const float dc = spectrum[0].re * gain[0];
    const float nyquist = spectrum[m].re * gain[m];
    re[0] = dc + nyquist;
    im[0] = dc - nyquist;
    m_kernels.gainedRecombineInverse(spectrum, gain, m_cosTable, m_sinTable, re, im, m);
    const float* result = RunStages(scratch, reinterpret_cast<float*>(spectrum), true);
    float* const frame = FrameOf(spectrum, scratch);
    m_kernels.windowedInterleave(result, result + m, window, scale, output,
                                 static_cast<uint32_t>(added), frame,
                                 static_cast<uint32_t>(count / 2));
    return frame;
}
