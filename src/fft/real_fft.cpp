#include "real_fft.h"

#include <new>

#include "transform_tables.h"

CRealFFT::CRealFFT(int order, const VectorKernels& kernels)
    : m_kernels(kernels), m_halfSize(1 << (order - 1)) {
    m_cosTable = RecombinationTable(order - 1);
    if (m_cosTable == nullptr) return;
    m_sinTable = m_cosTable + m_halfSize;
    m_cfft = new (std::nothrow) CFFT(order - 1, kernels);
    if (m_cfft != nullptr && !m_cfft->IsReady()) {
        delete m_cfft;
        m_cfft = nullptr;
    }
}

CRealFFT::~CRealFFT() {
    delete m_cfft;
    m_cfft = nullptr;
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
