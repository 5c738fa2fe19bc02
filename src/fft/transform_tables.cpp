#include "transform_tables.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "pi.h"

namespace {

// Sine and cosine of a float, evaluated in double and rounded to float (the
// library's float math, which the transforms, a leaf, do not include).
float Cos(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
float Sin(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

// The twiddles of stage t run through a recurrence that restarts at 1 in
// every block, so the floats it yields are the same in every block and call:
// they are computed here once, in the same order, and read per butterfly.
void FillTwiddles(int order, float* re, float* im, float sign) {
    const uint32_t n = 1u << order;
    for (int t = 0; t < order; ++t) {
        const float angle =
            static_cast<float>(static_cast<double>(1u << t) * 2.0 * kPi / static_cast<double>(n));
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

template <int Order>
struct Twiddles {
    static constexpr uint32_t kSize = 1u << Order;
    float values[4 * kSize] = {};
    Twiddles() {
        FillTwiddles(Order, values, values + kSize, -1.0f);
        FillTwiddles(Order, values + 2 * kSize, values + 3 * kSize, 1.0f);
    }
};

template <int Order>
struct Recombination {
    static constexpr int kHalf = 1 << Order;
    float values[2 * kHalf] = {};
    Recombination() {
        const float step = static_cast<float>(-kPi) / static_cast<float>(kHalf);
        for (int j = 0; j < kHalf; ++j) {
            const float angle = static_cast<float>(j) * step;
            values[j] = Cos(angle);
            values[kHalf + j] = Sin(angle);
        }
    }
};

// One function per order and table; the static inside is built by the
// first caller (thread-safe) and never written again.
template <template <int> class Table, int Order>
const float* Values() {
    static const Table<Order> table;
    return table.values;
}

template <template <int> class Table, int... Orders>
const float* ValuesFor(int order, std::integer_sequence<int, Orders...>) {
    using Getter = const float* (*)();
    static constexpr std::array<Getter, sizeof...(Orders)> kGetters = {&Values<Table, Orders>...};
    return order >= 0 && order <= kMaxFftOrder ? kGetters[order]() : nullptr;
}

}  // namespace

const float* FftTwiddles(int order) {
    return ValuesFor<Twiddles>(order, std::make_integer_sequence<int, kMaxFftOrder + 1>());
}

const float* RecombinationTable(int order) {
    return ValuesFor<Recombination>(order, std::make_integer_sequence<int, kMaxFftOrder + 1>());
}
