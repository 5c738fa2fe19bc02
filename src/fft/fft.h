#pragma once

#include <cstdint>

#include "engine/complex.h"

// Radix-2 complex FFT of fixed length n = 2^order, decimation in frequency,
// unnormalised in both directions, natural order in and out. One object
// serves one thread at a time (m_work is scratch).
class CFFT {
public:
    explicit CFFT(int order);
    virtual ~CFFT();
    CFFT(const CFFT&) = delete;
    CFFT& operator=(const CFFT&) = delete;

    // False when the constructor could not obtain its arrays.
    bool IsReady() const { return m_work != nullptr && m_bitRev != nullptr && m_twiddle != nullptr; }

    void Forward(const Complex* input, Complex* output) { Transform(input, output, false); }
    void Inverse(const Complex* input, Complex* output) { Transform(input, output, true); }
    // input and output may be the same array.
    void Transform(const Complex* input, Complex* output, bool inverse);

    static uint32_t BitReverse(uint32_t index, uint32_t bitCount);

private:
    // Stage t's twiddles start at this index of a direction's table; the
    // stages take n/2, n/4, ..., 1 entries, n - 1 in all.
    uint32_t StageOffset(int t) const {
        return static_cast<uint32_t>(m_size) - (static_cast<uint32_t>(m_size) >> t);
    }
    void FillTwiddles(Complex* table, float sign) const;

    Complex* m_work = nullptr;
    Complex* m_twiddle = nullptr;  // forward table, then inverse table, n each
    uint32_t* m_bitRev = nullptr;
    int m_order = 0;
    int m_size = 0;
};
