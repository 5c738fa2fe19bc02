#pragma once

// The kernel bodies, written once over a lane type (see lanes.h) and
// instantiated per instruction set. Each loop runs whole vectors first and
// finishes with the scalar lane, which does the same operations one element
// at a time. Included only by the kernels_*.cpp files; internal linkage, so
// each file's instruction set stays in that file.
#include "lanes.h"
#include "vector_kernels.h"

namespace {

template <class L>
struct KernelBodies {
    using V = typename L::V;
    static constexpr int W = L::kWidth;

    static void Deinterleave(const Complex* input, float* re, float* im, uint32_t n) {
        uint32_t k = 0;
        for (; k + W <= n; k += W) {
            V r, i;
            L::LoadComplex(input + k, r, i);
            L::Store(re + k, r);
            L::Store(im + k, i);
        }
        for (; k < n; ++k) {
            re[k] = input[k].re;
            im[k] = input[k].im;
        }
    }

    // One butterfly per lane: lo = u + v, hi = (u - v) * w.
    template <class M>
    static void Butterfly(typename M::V& loRe, typename M::V& loIm, typename M::V& hiRe,
                          typename M::V& hiIm, typename M::V wRe, typename M::V wIm) {
        const typename M::V uRe = loRe, uIm = loIm, vRe = hiRe, vIm = hiIm;
        loRe = M::Add(uRe, vRe);
        loIm = M::Add(uIm, vIm);
        const typename M::V eRe = M::Sub(uRe, vRe);
        const typename M::V eIm = M::Sub(uIm, vIm);
        hiRe = M::Sub(M::Mul(eRe, wRe), M::Mul(eIm, wIm));
        hiIm = M::Add(M::Mul(eRe, wIm), M::Mul(eIm, wRe));
    }

    // Stage t of the transform in self-sorting (Stockham) order: the same
    // butterflies on the same operands as in place with a final bit-reversal,
    // but read from x and written to y so that the last stage leaves natural
    // order. With s = 2^t, butterfly (p, q) takes x[s*p + q] and
    // x[s*p + q + n/2] with twiddle p and writes y[2*s*p + q] and
    // y[2*s*p + s + q]. Runs of q are contiguous, so vectors go along q,
    // or along p (with twiddles expanded) while s is shorter than a vector.
    template <class M>
    static void WideStage(const float* xRe, const float* xIm, float* yRe, float* yIm,
                          const float* wr, const float* wi, uint32_t n, uint32_t s) {
        const uint32_t half = n / 2;
        for (uint32_t p = 0; p < half / s; ++p) {
            const typename M::V wRe = M::Set1(wr[p]), wIm = M::Set1(wi[p]);
            for (uint32_t q = 0; q < s; q += M::kWidth) {
                const uint32_t a = s * p + q, lo = 2 * s * p + q;
                typename M::V loRe = M::Load(xRe + a), loIm = M::Load(xIm + a);
                typename M::V hiRe = M::Load(xRe + a + half), hiIm = M::Load(xIm + a + half);
                Butterfly<M>(loRe, loIm, hiRe, hiIm, wRe, wIm);
                M::Store(yRe + lo, loRe);
                M::Store(yIm + lo, loIm);
                M::Store(yRe + lo + s, hiRe);
                M::Store(yIm + lo + s, hiIm);
            }
        }
    }

    static void NarrowStage(const float* xRe, const float* xIm, float* yRe, float* yIm,
                            const float* wr, const float* wi, uint32_t n, uint32_t s) {
        if constexpr (W > 1) {
            const uint32_t half = n / 2;
            const int run = static_cast<int>(s);
            for (uint32_t i = 0; i < half; i += W) {
                const uint32_t p = i / s;
                const V wRe = s == 1 ? L::Load(wr + p) : L::Expand(wr + p, run);
                const V wIm = s == 1 ? L::Load(wi + p) : L::Expand(wi + p, run);
                V loRe = L::Load(xRe + i), loIm = L::Load(xIm + i);
                V hiRe = L::Load(xRe + i + half), hiIm = L::Load(xIm + i + half);
                Butterfly<L>(loRe, loIm, hiRe, hiIm, wRe, wIm);
                V first, second;
                L::Interleave(run, loRe, hiRe, first, second);
                L::Store(yRe + 2 * i, first);
                L::Store(yRe + 2 * i + W, second);
                L::Interleave(run, loIm, hiIm, first, second);
                L::Store(yIm + 2 * i, first);
                L::Store(yIm + 2 * i + W, second);
            }
        }
    }

    // Buffer 0 holds the input; the result is in buffer order % 2.
    static void FftStages(float* const re[2], float* const im[2], const float* twRe,
                          const float* twIm, int order) {
        const uint32_t n = 1u << order;
        for (int t = 0; t < order; ++t) {
            const uint32_t s = 1u << t;
            const uint32_t offset = n - (n >> t);
            const float* wr = twRe + offset;
            const float* wi = twIm + offset;
            const float* xRe = re[t % 2];
            const float* xIm = im[t % 2];
            float* yRe = re[1 - t % 2];
            float* yIm = im[1 - t % 2];
            if (s >= static_cast<uint32_t>(W)) {
                WideStage<L>(xRe, xIm, yRe, yIm, wr, wi, n, s);
            } else if (n / 2 >= static_cast<uint32_t>(W)) {
                NarrowStage(xRe, xIm, yRe, yIm, wr, wi, n, s);
            } else {
                WideStage<ans_lanes::Scalar>(xRe, xIm, yRe, yIm, wr, wi, n, s);
            }
        }
    }

    static void Interleave(const float* re, const float* im, Complex* output, uint32_t n) {
        uint32_t k = 0;
        for (; k + W <= n; k += W) L::StoreComplex(output + k, L::Load(re + k), L::Load(im + k));
        for (; k < n; ++k) output[k] = {re[k], im[k]};
    }

    // Bins k and m - k from split spectrum values a = z[k], b = z[m - k];
    // lane i of the "b" operands holds index m - k - i.
    template <class M>
    static void ForwardPair(typename M::V aRe, typename M::V aIm, typename M::V bRe,
                            typename M::V bIm, typename M::V ck, typename M::V sk, typename M::V cm,
                            typename M::V sm, typename M::V (&out)[4]) {
        const typename M::V half = M::Set1(0.5f);
        const typename M::V sr = M::Add(aRe, bRe);
        const typename M::V di = M::Sub(aIm, bIm);
        const typename M::V si = M::Add(aIm, bIm);
        const typename M::V q = M::Sub(bRe, aRe);
        out[0] = M::Mul(M::Sub(M::Add(M::Mul(ck, si), sr), M::Mul(sk, q)), half);
        out[1] = M::Mul(M::Add(M::Add(M::Mul(ck, q), di), M::Mul(sk, si)), half);
        out[2] = M::Mul(M::Add(M::Add(M::Mul(cm, si), sr), M::Mul(sm, q)), half);
        out[3] = M::Mul(M::Add(M::Sub(M::Neg(di), M::Mul(cm, q)), M::Mul(sm, si)), half);
    }

    template <class M>
    static void InversePair(typename M::V aRe, typename M::V aIm, typename M::V bRe,
                            typename M::V bIm, typename M::V ck, typename M::V sk, typename M::V cm,
                            typename M::V sm, typename M::V (&out)[4]) {
        const typename M::V sr = M::Add(aRe, bRe);
        const typename M::V di = M::Sub(aIm, bIm);
        const typename M::V ns = M::Sub(M::Neg(aIm), bIm);
        const typename M::V r = M::Sub(aRe, bRe);
        out[0] = M::Add(M::Add(M::Mul(ck, ns), sr), M::Mul(sk, r));
        out[1] = M::Sub(M::Add(M::Mul(ck, r), di), M::Mul(sk, ns));
        out[2] = M::Sub(M::Add(M::Mul(cm, ns), sr), M::Mul(sm, r));
        out[3] = M::Sub(M::Sub(M::Neg(di), M::Mul(cm, r)), M::Mul(sm, ns));
    }

    // Vectors over k = k0 .. k0+W-1 while those stay below m/2, where the
    // low and high bins are distinct; the rest, up to k = m/2 (one bin,
    // written as "high" last), one at a time.
    static void RecombineForward(const float* re, const float* im, const float* cosTable,
                                 const float* sinTable, Complex* bins, int m) {
        int k = 1;
        V out[4];
        for (; k + W <= m / 2; k += W) {
            const int j = m - k - (W - 1);
            ForwardPair<L>(L::Load(re + k), L::Load(im + k), L::Reverse(L::Load(re + j)),
                           L::Reverse(L::Load(im + j)), L::Load(cosTable + k),
                           L::Load(sinTable + k), L::Reverse(L::Load(cosTable + j)),
                           L::Reverse(L::Load(sinTable + j)), out);
            L::StoreComplex(bins + k, out[0], out[1]);
            L::StoreComplex(bins + j, L::Reverse(out[2]), L::Reverse(out[3]));
        }
        float one[4];
        for (; k <= m / 2; ++k) {
            ForwardPair<ans_lanes::Scalar>(re[k], im[k], re[m - k], im[m - k], cosTable[k],
                                           sinTable[k], cosTable[m - k], sinTable[m - k], one);
            bins[k] = {one[0], one[1]};
            bins[m - k] = {one[2], one[3]};
        }
    }

    static void RecombineInverse(const Complex* bins, const float* cosTable, const float* sinTable,
                                 float* re, float* im, int m) {
        int k = 1;
        V out[4];
        for (; k + W <= m / 2; k += W) {
            const int j = m - k - (W - 1);
            V aRe, aIm, bRe, bIm;
            L::LoadComplex(bins + k, aRe, aIm);
            L::LoadComplex(bins + j, bRe, bIm);
            InversePair<L>(aRe, aIm, L::Reverse(bRe), L::Reverse(bIm), L::Load(cosTable + k),
                           L::Load(sinTable + k), L::Reverse(L::Load(cosTable + j)),
                           L::Reverse(L::Load(sinTable + j)), out);
            L::Store(re + k, out[0]);
            L::Store(im + k, out[1]);
            L::Store(re + j, L::Reverse(out[2]));
            L::Store(im + j, L::Reverse(out[3]));
        }
        float one[4];
        for (; k <= m / 2; ++k) {
            const Complex a = bins[k], b = bins[m - k];
            InversePair<ans_lanes::Scalar>(a.re, a.im, b.re, b.im, cosTable[k], sinTable[k],
                                           cosTable[m - k], sinTable[m - k], one);
            re[k] = one[0];
            im[k] = one[1];
            re[m - k] = one[2];
            im[m - k] = one[3];
        }
    }

    static constexpr VectorKernels Make(KernelSet set, const char* name) {
        return {set, name, Deinterleave, Interleave, FftStages, RecombineForward, RecombineInverse};
    }
};

}  // namespace
