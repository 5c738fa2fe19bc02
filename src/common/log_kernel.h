#pragma once

// log10 of many floats, each exactly float(log10(double(x))) of the C
// library, as the engine's Log10 gives it, with the double-precision work in
// vectors. Over a lane type; included only by pipeline_kernels_impl.h.
//
// For a positive normal x = 2^e * m with m in [sqrt(1/2), sqrt(2)), ln x is
// e ln 2 + 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.1716: the series up to
// s^19 in plain double operations, times 1 / ln 10, is within 2^-48 of
// log10 x (the library's own result within 2^-52). Rounding that to float
// gives the library's float unless the double lies within the error of a
// float rounding boundary; there, and for zero, subnormal, infinite, NaN and
// negative x, the library itself is called. tests/estimation/log_proof.cpp
// checks every float bit pattern in every kernel set.
#include <cstdint>
#include <cstring>

#include "common/double_lanes.h"
#include "common/float_math.h"

namespace {

template <class L>
struct Log10Bodies {
    using D = ans_lanes::DoubleOf<L>;
    using SD = ans_lanes::DoubleOf<ans_lanes::Scalar>;
    static constexpr int kChunk = 64;
    // Doubles whose 29 bits below float precision lie within this many units
    // of the half-way pattern go to the library: the error bound above,
    // 2^-48 of the value, is 2^5 units; the margin is wide.
    static constexpr int64_t kGuard = 1 << 12;
    // 1/19, 1/17, ..., 1/3: the series 1 + z/3 + z^2/5 + ... from the top.
    static constexpr int kTerms = 9;
    static constexpr double kSeries[kTerms] = {1.0 / 19, 1.0 / 17, 1.0 / 15, 1.0 / 13, 1.0 / 11,
                                               1.0 / 9,  1.0 / 7,  1.0 / 5,  1.0 / 3};

    static bool PositiveNormal(uint32_t bits) { return bits - 0x00800000u < 0x7f000000u; }

    // f = m - 1 and e of each x, without branches (the loop vectorises); 0
    // and 0 where x is not a positive normal float.
    static void Split(const float* x, float* f, float* e, int n) {
        for (int i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, x + i, sizeof bits);
            const uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
            float m;
            std::memcpy(&m, &mantissaBits, sizeof m);
            const bool high = m > 1.41421354f;
            const int exponent = static_cast<int>(bits >> 23) - 127 + (high ? 1 : 0);
            m = high ? m * 0.5f : m;
            const bool normal = PositiveNormal(bits);
            f[i] = normal ? m - 1.0f : 0.0f;  // exact
            e[i] = normal ? static_cast<float>(exponent) : 0.0f;
        }
    }

    // y = (e ln 2 + ln(1 + f)) / ln 10, with ln 2 split so that e times its
    // head is exact.
    template <class M>
    static int Core(const float* f, const float* e, double* y, int i, int n) {
        using V = typename M::V;
        const V two = M::Set1(2.0);
        const V ln2Head = M::Set1(6.93147180369123816490e-01);
        const V ln2Tail = M::Set1(1.90821492927058770002e-10);
        const V invLn10 = M::Set1(0.43429448190325182765);
        for (; i + M::kWidth <= n; i += M::kWidth) {
            const V fv = M::Widen(f + i), ev = M::Widen(e + i);
            const V s = M::Div(fv, M::Add(two, fv));
            const V z = M::Mul(s, s);
            V p = M::Set1(kSeries[0]);
            for (int k = 1; k < kTerms; ++k) p = M::Add(M::Set1(kSeries[k]), M::Mul(z, p));
            const V twoS = M::Add(s, s);
            const V lnM = M::Add(twoS, M::Mul(M::Mul(twoS, z), p));
            const V ln = M::Add(M::Mul(ev, ln2Head), M::Add(M::Mul(ev, ln2Tail), lnM));
            M::Store(y + i, M::Mul(ln, invLn10));
        }
        return i;
    }

    // True where the float of y may differ from the library's.
    static bool Doubtful(float x, double y) {
        uint64_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        uint32_t xBits;
        std::memcpy(&xBits, &x, sizeof xBits);
        const int64_t low = static_cast<int64_t>(bits & 0x1fffffffu) - (int64_t{1} << 28);
        return (low < 0 ? -low : low) <= kGuard || !PositiveNormal(xBits);
    }

    static void Log10(const float* x, float* out, int n) {
        float f[kChunk], e[kChunk];
        double y[kChunk];
        for (int start = 0; start < n; start += kChunk) {
            const int count = n - start < kChunk ? n - start : kChunk;
            const float* xs = x + start;
            Split(xs, f, e, count);
            Core<SD>(f, e, y, Core<D>(f, e, y, 0, count), count);
            bool doubtful = false;
            for (int i = 0; i < count; ++i) {
                doubtful = doubtful || Doubtful(xs[i], y[i]);
                out[start + i] = static_cast<float>(y[i]);
            }
            if (!doubtful) continue;
            for (int i = 0; i < count; ++i) {
                if (Doubtful(xs[i], y[i])) out[start + i] = ::Log10(xs[i]);
            }
        }
    }
};

}  // namespace
