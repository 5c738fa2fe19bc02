#include "fft/real_fft.h"

#include <new>

#include "engine/allocation.h"
#include "engine/float_math.h"

CRealFFT::CRealFFT(int order) : m_halfSize(1 << (order - 1)) {
    const int m = m_halfSize;
    m_cfft = new (std::nothrow) CFFT(order - 1);
    if (m_cfft != nullptr && !m_cfft->IsReady()) {
        delete m_cfft;
        m_cfft = nullptr;
    }
    if (m_cfft == nullptr) return;
    m_sinTable = AllocArray<float>(m);
    m_cosTable = AllocArray<float>(m);
    m_work = AllocArray<Complex>(m);
    if (!IsReady()) return;  // the destructor frees what was obtained

    const float step = static_cast<float>(-M_PI) / static_cast<float>(m);
    for (int j = 0; j < m; ++j) {
        const float angle = static_cast<float>(j) * step;
        m_sinTable[j] = Sin(angle);
        m_cosTable[j] = Cos(angle);
    }
}

CRealFFT::~CRealFFT() {
    delete m_cfft;
    m_cfft = nullptr;
    FreeArray(m_work);
    FreeArray(m_sinTable);
    FreeArray(m_cosTable);
}

void CRealFFT::Forward(const float* frame, Complex* spectrum) {
    const int m = m_halfSize;
    m_cfft->Forward(reinterpret_cast<const Complex*>(frame), m_work);
    const Complex z0 = m_work[0];
    spectrum[0].re = z0.re + z0.im;
    spectrum[0].im = 0.0f;
    spectrum[m].re = z0.re - z0.im;
    spectrum[m].im = 0.0f;
    Recombine(m_work, spectrum, false);
}

void CRealFFT::Inverse(const Complex* spectrum, float* frame) {
    const int m = m_halfSize;
    m_work[0].re = spectrum[0].re + spectrum[m].re;
    m_work[0].im = spectrum[0].re - spectrum[m].re;
    Recombine(spectrum, m_work, true);
    m_cfft->Inverse(m_work, reinterpret_cast<Complex*>(frame));
}

void CRealFFT::Recombine(const Complex* source, Complex* destination, bool inverse) const {
    const int m = m_halfSize;
    for (int k = 1; k <= m / 2; ++k) {
        const Complex a = source[k];
        const Complex b = source[m - k];
        const float ck = m_cosTable[k];
        const float sk = m_sinTable[k];
        const float cm = m_cosTable[m - k];
        const float sm = m_sinTable[m - k];
        const float sr = a.re + b.re;
        const float di = a.im - b.im;
        Complex& low = destination[k];
        Complex& high = destination[m - k];
        if (!inverse) {
            const float si = a.im + b.im;
            const float q = b.re - a.re;
            low.re = ((ck * si + sr) - sk * q) * 0.5f;
            low.im = ((ck * q + di) + sk * si) * 0.5f;
            high.re = ((cm * si + sr) + sm * q) * 0.5f;
            high.im = ((-di - cm * q) + sm * si) * 0.5f;
        } else {
            const float ns = -a.im - b.im;
            const float r = a.re - b.re;
            low.re = (ck * ns + sr) + sk * r;
            low.im = (ck * r + di) - sk * ns;
            high.re = (cm * ns + sr) - sm * r;
            high.im = (-di - cm * r) - sm * ns;
        }
    }
}
