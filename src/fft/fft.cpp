#include "fft.h"

#include <cstdlib>

#include "transform_tables.h"

namespace {

// The split arrays start on a cache line, so that no vector load splits one.
constexpr std::uintptr_t kLine = 64;

}  // namespace

CFFT::CFFT(int order, const VectorKernels& kernels)
    : m_kernels(kernels), m_twiddle(FftTwiddles(order)), m_order(order), m_size(1 << order) {
    if (m_twiddle == nullptr) return;
    const uint32_t n = Size();
    // One calloc (the library's one allocation seam), a line longer than
    // the arrays, which start at its first line boundary.
    m_block = std::calloc(4 * n * sizeof(float) + kLine, 1);
    if (m_block == nullptr) return;
    m_buffers = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(m_block) + kLine - 1) &
                                         ~(kLine - 1));
    for (int b = 0; b < 2; ++b) {
        m_re[b] = m_buffers + 2 * b * n;
        m_im[b] = m_re[b] + n;
    }
}

CFFT::~CFFT() {
    std::free(m_block);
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
