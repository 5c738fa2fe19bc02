#include "fft/fft.h"

#include <cstring>

#include "engine/allocation.h"
#include "engine/float_math.h"

CFFT::CFFT(int order) : m_order(order), m_size(1 << order) {
    const uint32_t n = static_cast<uint32_t>(m_size);
    m_bitRev = AllocArray<uint32_t>(n);
    m_work = AllocArray<Complex>(n);
    m_twiddle = AllocArray<Complex>(2 * n);
    if (!IsReady()) {
        FreeArray(m_bitRev);
        FreeArray(m_work);
        FreeArray(m_twiddle);
        return;
    }
    for (uint32_t k = 0; k < n; ++k) m_bitRev[k] = BitReverse(k, static_cast<uint32_t>(order));
    FillTwiddles(m_twiddle, -1.0f);
    FillTwiddles(m_twiddle + n, 1.0f);
}

// The twiddles of stage t run through a recurrence that restarts at 1 in
// every block, so the floats it yields are the same in every block and call:
// they are computed here once, in the same order, and read per butterfly.
void CFFT::FillTwiddles(Complex* table, float sign) const {
    const uint32_t n = static_cast<uint32_t>(m_size);
    for (int t = 0; t < m_order; ++t) {
        const float angle =
            static_cast<float>(static_cast<double>(1u << t) * 2.0 * M_PI / static_cast<double>(n));
        const float theta = sign * angle;
        const float c = Cos(theta);
        const float d = Sin(theta);
        const uint32_t half = n >> (t + 1);
        Complex* w = table + StageOffset(t);
        float wRe = 1.0f;
        float wIm = 0.0f;
        for (uint32_t j = 0; j < half; ++j) {
            w[j] = {wRe, wIm};
            const float nextRe = wRe * c - wIm * d;
            const float nextIm = wRe * d + wIm * c;
            wRe = nextRe;
            wIm = nextIm;
        }
    }
}

CFFT::~CFFT() {
    FreeArray(m_bitRev);
    FreeArray(m_work);
    FreeArray(m_twiddle);
}

uint32_t CFFT::BitReverse(uint32_t index, uint32_t bitCount) {
    uint32_t result = 0;
    for (uint32_t b = 0; b < bitCount; ++b) {
        result = (result << 1) | (index & 1u);
        index >>= 1;
    }
    return result;
}

void CFFT::Transform(const Complex* input, Complex* output, bool inverse) {
    const uint32_t n = static_cast<uint32_t>(m_size);
    const Complex* twiddle = m_twiddle + (inverse ? n : 0);
    std::memcpy(m_work, input, n * sizeof(Complex));

    for (int t = 0; t < m_order; ++t) {
        const uint32_t block = n >> t;
        const uint32_t half = n >> (t + 1);
        const Complex* w = twiddle + StageOffset(t);
        for (uint32_t p = 0; p < n; p += block) {
            Complex* lo = m_work + p;
            Complex* hi = lo + half;
            for (uint32_t j = 0; j < half; ++j) {
                const Complex u = lo[j];
                const Complex v = hi[j];
                lo[j].re = u.re + v.re;
                lo[j].im = u.im + v.im;
                const float eRe = u.re - v.re;
                const float eIm = u.im - v.im;
                hi[j].re = eRe * w[j].re - eIm * w[j].im;
                hi[j].im = eRe * w[j].im + eIm * w[j].re;
            }
        }
    }

    for (uint32_t k = 0; k < n; ++k) output[k] = m_work[m_bitRev[k]];
}
