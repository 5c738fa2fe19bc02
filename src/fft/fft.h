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
    bool IsReady() const { return m_work != nullptr && m_bitRev != nullptr; }

    void Forward(const Complex* input, Complex* output) { Transform(input, output, false); }
    void Inverse(const Complex* input, Complex* output) { Transform(input, output, true); }
    // input and output may be the same array.
    void Transform(const Complex* input, Complex* output, bool inverse);

    static uint32_t BitReverse(uint32_t index, uint32_t bitCount);

private:
    Complex* m_work = nullptr;
    uint32_t* m_bitRev = nullptr;
    int m_order = 0;
    int m_size = 0;
};
