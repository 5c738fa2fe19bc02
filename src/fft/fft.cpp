#include "fft/fft.h"

#include "common/allocation.h"
#include "fft/transform_tables.h"

CFFT::CFFT(int order, const VectorKernels& kernels)
    : m_kernels(kernels), m_twiddle(FftTwiddles(order)), m_order(order), m_size(1 << order) {
    if (m_twiddle == nullptr) return;
    const uint32_t n = Size();
    m_buffers = AllocArray<float>(4 * n);
    if (m_buffers == nullptr) return;
    for (int b = 0; b < 2; ++b) {
        m_re[b] = m_buffers + 2 * b * n;
        m_im[b] = m_re[b] + n;
    }
}

CFFT::~CFFT() {
    FreeArray(m_buffers);
}

void CFFT::RunStages(bool inverse) {
    const float* twiddle = m_twiddle + (inverse ? 2 * Size() : 0);
    m_kernels.fftStages(m_re, m_im, twiddle, twiddle + Size(), m_order);
}

void CFFT::Transform(const Complex* input, Complex* output, bool inverse) {
    Load(input);
    RunStages(inverse);
    Store(output);
}
