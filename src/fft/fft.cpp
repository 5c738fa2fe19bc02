#include "fft/fft.h"

#include "engine/allocation.h"
#include "engine/float_math.h"

CFFT::CFFT(int order, const VectorKernels& kernels)
    : m_kernels(kernels), m_order(order), m_size(1 << order) {
    const uint32_t n = Size();
    m_buffers = AllocArray<float>(4 * n);
    m_twiddle = AllocArray<float>(4 * n);
    if (!IsReady()) {
        FreeArray(m_buffers);
        FreeArray(m_twiddle);
        return;
    }
    for (int b = 0; b < 2; ++b) {
        m_re[b] = m_buffers + 2 * b * n;
        m_im[b] = m_re[b] + n;
    }
    FillTwiddles(m_twiddle, m_twiddle + n, -1.0f);
    FillTwiddles(m_twiddle + 2 * n, m_twiddle + 3 * n, 1.0f);
}

// The twiddles of stage t run through a recurrence that restarts at 1 in
// every block, so the floats it yields are the same in every block and call:
// they are computed here once, in the same order, and read per butterfly.
// Stage t's n >> (t + 1) values start at index n - (n >> t).
void CFFT::FillTwiddles(float* re, float* im, float sign) const {
    const uint32_t n = Size();
    for (int t = 0; t < m_order; ++t) {
        const float angle =
            static_cast<float>(static_cast<double>(1u << t) * 2.0 * M_PI / static_cast<double>(n));
        const float theta = sign * angle;
        const float c = Cos(theta);
        const float d = Sin(theta);
        const uint32_t half = n >> (t + 1);
        const uint32_t offset = n - (n >> t);
        float wRe = 1.0f;
        float wIm = 0.0f;
        for (uint32_t j = 0; j < half; ++j) {
            re[offset + j] = wRe;
            im[offset + j] = wIm;
            const float nextRe = wRe * c - wIm * d;
            const float nextIm = wRe * d + wIm * c;
            wRe = nextRe;
            wIm = nextIm;
        }
    }
}

CFFT::~CFFT() {
    FreeArray(m_buffers);
    FreeArray(m_twiddle);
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
