// What the fuzz targets read from their input: a byte reader that yields
// zeros once the input is exhausted, table picks, bit patterns, and the rates
// and depths both targets draw (common values, edges, any bits).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "test_random.h"

namespace ans_fuzz {

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxRate = kMaxInt / 200;  // 10737418

class Reader {
  public:
    Reader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return v;
    }

  private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

template <class T, std::size_t K>
T Pick(const T (&table)[K], uint8_t selector) {
    return table[selector % K];
}

inline float FromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

using Lcg = ans_test::TestRandom;

inline int32_t ReadRate(Reader& in) {
    static const int32_t kCommon[] = {8000,  16000, 11025, 22050, 24000,  32000,
                                      44100, 48000, 88200, 96000, 176400, 192000};
    static const int32_t kEdges[] = {0,     -1,       kMinInt,      1,      7999, 8001, 15999,
                                     16001, kMaxRate, kMaxRate + 1, kMaxInt};
    switch (in.Byte() % 4) {
        case 0:
            return Pick(kCommon, in.Byte());
        case 1:
            return Pick(kEdges, in.Byte());
        case 2:
            return static_cast<int32_t>(1 + in.U32() % kMaxRate);
        default:
            return static_cast<int32_t>(in.U32());
    }
}

inline float ReadDepth(Reader& in) {
    static const float kSpecial[] = {NAN,    INFINITY, -INFINITY, -3.0f,    -90.0f,      0.0f,
                                     -0.0f,  -2.999f,  -90.01f,   -10.0f,   -20.0f,      -30.0f,
                                     -45.0f, -1e38f,   1e38f,     -FLT_MAX, FLT_TRUE_MIN};
    if (in.Byte() % 2 == 0) return Pick(kSpecial, in.Byte());
    return FromBits(in.U32());  // any bit pattern, NaN payloads included
}

}  // namespace ans_fuzz
