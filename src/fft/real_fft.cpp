#include "fft/real_fft.h"

#include <new>

#include "engine/allocation.h"
#include "engine/float_math.h"

CRealFFT::CRealFFT(int order, const VectorKernels& kernels)
    : m_kernels(kernels), m_halfSize(1 << (order - 1)) {
    const int m = m_halfSize;
    m_cfft = new (std::nothrow) CFFT(order - 1, kernels);
    if (m_cfft != nullptr && !m_cfft->IsReady()) {
        delete m_cfft;
        m_cfft = nullptr;
    }
    if (m_cfft == nullptr) return;
    m_sinTable = AllocArray<float>(m);
    m_cosTable = AllocArray<float>(m);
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
    FreeArray(m_sinTable);
    FreeArray(m_cosTable);
}

void CRealFFT::Forward(const float* frame, Complex* spectrum) {
    const int m = m_halfSize;
    m_cfft->Load(reinterpret_cast<const Complex*>(frame));
    m_cfft->RunStages(false);
    const float* re = m_cfft->ResultRe();
    const float* im = m_cfft->ResultIm();
    spectrum[0].re = re[0] + im[0];
    spectrum[0].im = 0.0f;
    spectrum[m].re = re[0] - im[0];
    spectrum[m].im = 0.0f;
    m_kernels.recombineForward(re, im, m_cosTable, m_sinTable, spectrum, m);
}

void CRealFFT::Inverse(const Complex* spectrum, float* frame) {
    const int m = m_halfSize;
    float* re = m_cfft->InputRe();
    float* im = m_cfft->InputIm();
    re[0] = spectrum[0].re + spectrum[m].re;
    im[0] = spectrum[0].re - spectrum[m].re;
    m_kernels.recombineInverse(spectrum, m_cosTable, m_sinTable, re, im, m);
    m_cfft->RunStages(true);
    m_cfft->Store(reinterpret_cast<Complex*>(frame));
}
