#include "fft/real_fft.h"

#include <new>

#include "engine/allocation.h"
#include "engine/float_math.h"

CRealFFT::CRealFFT(int order, const VectorKernels& kernels) : m_halfSize(1 << (order - 1)) {
    const int m = m_halfSize;
    m_cfft = new (std::nothrow) CFFT(order - 1, kernels);
    if (m_cfft != nullptr && !m_cfft->IsReady()) {
        delete m_cfft;
        m_cfft = nullptr;
    }
    if (m_cfft == nullptr) return;
    m_sinTable = AllocArray<float>(m);
    m_cosTable = AllocArray<float>(m);
    m_work = AllocArray<float>(2 * static_cast<std::size_t>(m));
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
    float* re = m_work;
    float* im = m_work + m;
    m_cfft->Load(reinterpret_cast<const Complex*>(frame));
    m_cfft->RunStages(false);
    m_cfft->Store(re, im);
    spectrum[0].re = re[0] + im[0];
    spectrum[0].im = 0.0f;
    spectrum[m].re = re[0] - im[0];
    spectrum[m].im = 0.0f;
    Kernels().recombineForward(re, im, m_cosTable, m_sinTable, spectrum, m);
}

void CRealFFT::Inverse(const Complex* spectrum, float* frame) {
    const int m = m_halfSize;
    float* re = m_cfft->SplitRe();
    float* im = m_cfft->SplitIm();
    re[0] = spectrum[0].re + spectrum[m].re;
    im[0] = spectrum[0].re - spectrum[m].re;
    Kernels().recombineInverse(spectrum, m_cosTable, m_sinTable, re, im, m);
    m_cfft->RunStages(true);
    m_cfft->Store(reinterpret_cast<Complex*>(frame));
}
