#pragma once

// The natural log and log10 of many floats, each exactly float(log(double(x)))
// or float(log10(double(x))) of the C library, as the engine's Log and Log10
// give them, with the double-precision work in vectors. Over a lane type;
// included only by pipeline_kernels_impl.h.
//
// For a positive normal x = 2^e * m with m in [sqrt(1/2), sqrt(2)), ln x is
// e ln 2 + 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.1716: the series up to
// s^15 in plain double operations is within 2^-44 of ln x (the terms left
// out, from 2 s^17 / 17 on, are below 2^-44.7 of 2s), and so is its product
// with 1 / ln 10 of log10 x (the library's own results within 2^-52).
// Rounding that to float gives the library's float unless the double lies
// within the error of a float rounding boundary; there, and for zero,
// subnormal, infinite, NaN and negative x, the library itself is called.
// tests/estimation/log_proof.cpp checks every float bit pattern of both
// logarithms in every kernel set.
#include <cstdint>
#include <cstring>

#include "common/double_lanes.h"
#include "common/float_math.h"

namespace {

// The two logarithms: whether ln x is scaled to log10 x, and the plain
// function of float_math.h that decides the doubtful cases.
struct NaturalLog {
    static constexpr bool kDecimal = false;
    static float Plain(float x) { return ::Log(x); }
};
struct DecimalLog {
    static constexpr bool kDecimal = true;
    static float Plain(float x) { return ::Log10(x); }
};

template <class L, class Base>
struct LogBodies {
    using D = ans_lanes::DoubleOf<L>;
    static constexpr int kChunk = 64;
    // Doubles whose 29 bits below float precision lie within this many units
    // of the half-way pattern go to the library: the error bound above,
    // 2^-44 of the value, is 2^9 units; the margin is wide.
    static constexpr uint32_t kGuard = 1u << 12;
    static constexpr uint32_t kSqrtTwoBits = 0x3fb504f3u;  // 1.41421354f
    // 1/3, 1/5, ..., 1/15: the series a0 + a1 z + a2 z^2 + ... + a6 z^6.
    static constexpr int kTerms = 7;
    static constexpr double kSeries[kTerms] = {1.0 / 3,  1.0 / 5,  1.0 / 7, 1.0 / 9,
                                               1.0 / 11, 1.0 / 13, 1.0 / 15};

    static bool PositiveNormal(uint32_t bits) { return bits - 0x00800000u < 0x7f000000u; }

    // f = m - 1 and e of each x, in integer operations and one exact float
    // subtraction, without branches (the loop vectorises); 0 and 0 where x
    // is not a positive normal float. Returns whether any x is not.
    static bool Split(const float* x, float* f, float* e, int n) {
        uint32_t abnormal = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, x + i, sizeof bits);
            // m = 1.mantissa, halved by lowering its exponent above sqrt(2).
            uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
            const uint32_t high = mantissaBits > kSqrtTwoBits ? 1u : 0u;
            mantissaBits -= high << 23;
            float m;
            std::memcpy(&m, &mantissaBits, sizeof m);
            const int exponent = static_cast<int>(bits >> 23) - 127 + static_cast<int>(high);
            const uint32_t normal = PositiveNormal(bits) ? 1u : 0u;
            abnormal |= normal ^ 1u;
            // The selections as masks of the bits (+0 is all zeros).
            const uint32_t keep = 0u - normal;
            const float fm = m - 1.0f;  // exact
            const float em = static_cast<float>(exponent);
            uint32_t fBits, eBits;
            std::memcpy(&fBits, &fm, sizeof fBits);
            std::memcpy(&eBits, &em, sizeof eBits);
            fBits &= keep;
            eBits &= keep;
            std::memcpy(f + i, &fBits, sizeof fBits);
            std::memcpy(e + i, &eBits, sizeof eBits);
        }
        return abnormal != 0;
    }

    // y = e ln 2 + ln(1 + f), divided by ln 10 for log10, with ln 2 split so
    // that e times its head is exact.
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
            // The series in pairs of terms and powers z^2, z^4 (Estrin's
            // scheme): a third of Horner's chain of dependent operations.
            const V z2 = M::Mul(z, z), z4 = M::Mul(z2, z2);
            V pair[3];
            for (int k = 0; k < 3; ++k)
                pair[k] = M::Add(M::Set1(kSeries[2 * k]), M::Mul(M::Set1(kSeries[2 * k + 1]), z));
            const V low = M::Add(pair[0], M::Mul(pair[1], z2));
            const V high = M::Add(pair[2], M::Mul(M::Set1(kSeries[6]), z2));
            const V p = M::Add(low, M::Mul(high, z4));
            const V twoS = M::Add(s, s);
            const V lnM = M::Add(twoS, M::Mul(M::Mul(twoS, z), p));
            const V ln = M::Add(M::Mul(ev, ln2Head), M::Add(M::Mul(ev, ln2Tail), lnM));
            M::Store(y + i, Base::kDecimal ? M::Mul(ln, invLn10) : ln);
        }
        return i;
    }

    // 1 where the float of y may differ from the library's: the 29 bits of y
    // below float precision within kGuard units of the half-way pattern.
    static uint32_t NearHalfWay(double y) {
        uint64_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        const uint32_t low = static_cast<uint32_t>(bits) & 0x1fffffffu;
        return low - ((1u << 28) - kGuard) <= 2 * kGuard ? 1u : 0u;
    }

    static void Log(const float* x, float* out, int n) {
        float f[kChunk], e[kChunk];
        double y[kChunk];
        for (int start = 0; start < n; start += kChunk) {
            const int count = n - start < kChunk ? n - start : kChunk;
            const float* xs = x + start;
            const bool abnormal = Split(xs, f, e, count);
            // The last vector of lanes completed with 0 (whose y is 0), so
            // no lane takes the scalar form.
            const int whole = (count + D::kWidth - 1) / D::kWidth * D::kWidth;
            for (int i = count; i < whole; ++i) f[i] = e[i] = 0.0f;
            Core<D>(f, e, y, 0, whole);
            uint32_t doubtful = 0;
            for (int i = 0; i < count; ++i) {
                doubtful |= NearHalfWay(y[i]);
                out[start + i] = static_cast<float>(y[i]);
            }
            if (doubtful == 0 && !abnormal) continue;
            for (int i = 0; i < count; ++i) {
                uint32_t bits;
                std::memcpy(&bits, xs + i, sizeof bits);
                if (!PositiveNormal(bits) || NearHalfWay(y[i]) != 0)
                    out[start + i] = Base::Plain(xs[i]);
            }
        }
    }
};

}  // namespace
