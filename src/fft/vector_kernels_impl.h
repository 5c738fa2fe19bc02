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

    // The window pairs (window[2k], window[2k+1]) read as complex values.
    static const Complex* Pairs(const float* x) { return reinterpret_cast<const Complex*>(x); }

    // The windowed load of pairs k .. pairs-1 in vectors of M from k on;
    // returns where it stopped. The products are formed on the pairs as
    // loaded, so one split serves the window and the samples.
    template <class M>
    static uint32_t WindowedLoadRun(const float* window, const float* samples, float* re, float* im,
                                    uint32_t k, uint32_t pairs) {
        for (; k + M::kWidth <= pairs; k += M::kWidth) {
            typename M::V w[2], x[2], xRe, xIm;
            M::LoadPairs(Pairs(window) + k, w);
            M::LoadPairs(Pairs(samples) + k, x);
            x[0] = M::Mul(w[0], x[0]);
            x[1] = M::Mul(w[1], x[1]);
            M::SplitPairs(x, xRe, xIm);
            M::Store(re + k, xRe);
            M::Store(im + k, xIm);
        }
        return k;
    }

    static void WindowedDeinterleave(const float* window, const float* samples, float* re,
                                     float* im, uint32_t pairs, uint32_t n) {
        uint32_t k = WindowedLoadRun<L>(window, samples, re, im, 0, pairs);
        k = WindowedLoadRun<ans_lanes::Scalar>(window, samples, re, im, k, pairs);
        const V zero = L::Set1(0.0f);
        for (; k + W <= n; k += W) {
            L::Store(re + k, zero);
            L::Store(im + k, zero);
        }
        for (; k < n; ++k) re[k] = im[k] = 0.0f;
    }

    // The split values joined into pairs, which meet the window pairs as
    // loaded: one join, no split of the window. With kAdd each value is
    // added to the one at its place, output + value.
    template <class M, bool kAdd>
    static uint32_t WindowedStoreRun(const float* re, const float* im, const float* window,
                                     float scale, float* to, uint32_t k, uint32_t end) {
        const typename M::V s = M::Set1(scale);
        for (; k + M::kWidth <= end; k += M::kWidth) {
            typename M::V w[2], x[2];
            M::LoadPairs(Pairs(window) + k, w);
            M::JoinPairs(M::Load(re + k), M::Load(im + k), x);
            x[0] = M::Mul(M::Mul(w[0], s), x[0]);
            x[1] = M::Mul(M::Mul(w[1], s), x[1]);
            Complex* at = reinterpret_cast<Complex*>(to) + k;
            if constexpr (kAdd) {
                typename M::V out[2];
                M::LoadPairs(at, out);
                x[0] = M::Add(out[0], x[0]);
                x[1] = M::Add(out[1], x[1]);
            }
            M::StorePairs(at, x);
        }
        return k;
    }

    template <bool kAdd>
    static uint32_t WindowedStores(const float* re, const float* im, const float* window,
                                   float scale, float* to, uint32_t k, uint32_t end) {
        k = WindowedStoreRun<L, kAdd>(re, im, window, scale, to, k, end);
        return WindowedStoreRun<ans_lanes::Scalar, kAdd>(re, im, window, scale, to, k, end);
    }

    static void WindowedInterleave(const float* re, const float* im, const float* window,
                                   float scale, float* output, uint32_t added, float* frame,
                                   uint32_t pairs) {
        uint32_t k = WindowedStores<true>(re, im, window, scale, output, 0, added / 2);
        if (added % 2 != 0) {
            // The pair across the border: its first value added, its second stored.
            output[2 * k] = output[2 * k] + (window[2 * k] * scale) * re[k];
            frame[2 * k + 1] = (window[2 * k + 1] * scale) * im[k];
            ++k;
        }
        WindowedStores<false>(re, im, window, scale, frame, k, pairs);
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

    // Bit-reversed k-bit index: where a group's butterflies, done in
    // place in registers, leave output r.
    static constexpr int BitReverse(int r, int bits) {
        int result = 0;
        for (int b = 0; b < bits; ++b) result |= ((r >> b) & 1) << (bits - 1 - b);
        return result;
    }

    // Stage t of the transform in self-sorting (Stockham) order: the same
    // butterflies on the same operands as in place with a final bit-reversal,
    // but read from x and written to y so that the last stage leaves natural
    // order. With s = 2^t, butterfly (p, q) takes x[s*p + q] and
    // x[s*p + q + n/2] with twiddle p and writes y[2*s*p + q] and
    // y[2*s*p + s + q].
    //
    // K consecutive stages t .. t+K-1 run in one pass with R = 2^K values
    // in registers, so each value is loaded and stored once per K stages.
    // With m = n/R, group (p, q), p < m/s, q < s, loads x[s*p + q + j*m] into
    // slot j < R: the operands of stage t's butterflies (p + j*m/s, q),
    // j < R/2. Their results are the operands of stage t+1's butterflies
    // (p + j*m/s, q) and (p + j*m/s, q + s), j < R/4, and so on down to the
    // last stage's. Done in place in the slots (the order of a radix-2
    // transform of length R), stage t+i pairs slots b and b + h,
    // h = R >> (i+1), with twiddle p + (b mod h)*m/s of its table, and leaves
    // output r in slot BitReverse(r, K), which goes to y[R*s*p + r*s + q].
    // Every butterfly is the one the stage-by-stage form does, on the same
    // operands.
    template <class M, int K, class Twiddle>
    static void GroupButterflies(typename M::V (&re)[1 << K], typename M::V (&im)[1 << K],
                                 Twiddle twiddle) {
        constexpr int R = 1 << K;
#pragma GCC unroll 4
        for (int i = 0; i < K; ++i) {
            const int h = R >> (i + 1);
#pragma GCC unroll 4
            for (int j = 0; j < h; ++j) {
                typename M::V wRe, wIm;
                twiddle(i, j, wRe, wIm);
#pragma GCC unroll 4
                for (int b = j; b < R; b += 2 * h) {
                    Butterfly<M>(re[b], im[b], re[b + h], im[b + h], wRe, wIm);
                }
            }
        }
    }

    // One group: the R values at x + from + j*m, the butterflies, the
    // outputs to y + to + r*s.
    template <class M, int K, class Twiddle>
    static void OneGroup(const float* xRe, const float* xIm, float* yRe, float* yIm, uint32_t from,
                         uint32_t to, uint32_t m, uint32_t s, Twiddle twiddle) {
        constexpr int R = 1 << K;
        typename M::V vRe[R], vIm[R];
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j) {
            vRe[j] = M::Load(xRe + from + j * m);
            vIm[j] = M::Load(xIm + from + j * m);
        }
        GroupButterflies<M, K>(vRe, vIm, twiddle);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            M::Store(yRe + to + r * s, vRe[BitReverse(r, K)]);
            M::Store(yIm + to + r * s, vIm[BitReverse(r, K)]);
        }
    }

    // A group with vectors along q, for s at least a vector. The last group
    // of a transform (p = 0 only) writes the indices it reads, all of them
    // loaded first, so it may run in place (x = y).
    template <class M, int K>
    static void WideGroup(const float* xRe, const float* xIm, float* yRe, float* yIm,
                          const float* twRe, const float* twIm, uint32_t n, int t) {
        constexpr int R = 1 << K;
        const uint32_t s = 1u << t, m = n >> K, blocks = m >> t;
        if (s == static_cast<uint32_t>(M::kWidth)) {
            // One vector per block: each twiddle serves one butterfly, so it
            // is broadcast where it is used (kept in registers they spill).
            for (uint32_t p = 0; p < blocks; ++p) {
                const auto twiddle = [&](int i, int j, typename M::V& wRe, typename M::V& wIm) {
                    const uint32_t at = n - (n >> (t + i)) + p + j * blocks;
                    wRe = M::Set1(twRe[at]);
                    wIm = M::Set1(twIm[at]);
                };
                OneGroup<M, K>(xRe, xIm, yRe, yIm, s * p, R * s * p, m, s, twiddle);
            }
            return;
        }
        for (uint32_t p = 0; p < blocks; ++p) {
            typename M::V wRe[K][R / 2], wIm[K][R / 2];
            // Stage i has R >> (i + 1) twiddles per block; the loops run to
            // constant bounds so that they unroll in every build.
#pragma GCC unroll 4
            for (int i = 0; i < K; ++i) {
                const uint32_t offset = n - (n >> (t + i));
#pragma GCC unroll 4
                for (int j = 0; j < R / 2; ++j) {
                    if (j >= R >> (i + 1)) continue;
                    wRe[i][j] = M::Set1(twRe[offset + p + j * blocks]);
                    wIm[i][j] = M::Set1(twIm[offset + p + j * blocks]);
                }
            }
            const auto twiddle = [&](int i, int j, typename M::V& r, typename M::V& im) {
                r = wRe[i][j];
                im = wIm[i][j];
            };
            for (uint32_t q = 0; q < s; q += M::kWidth) {
                OneGroup<M, K>(xRe, xIm, yRe, yIm, s * p + q, R * s * p + q, m, s, twiddle);
            }
        }
    }

    // The first K = log2(W) stages (s = 1 .. W/2) in one pass, vectors along
    // p: lane l of slot j holds x[p + l + j*m], the twiddles are contiguous,
    // and output r of lane l goes to y[W*(p + l) + r], a transpose of the
    // outputs. Needs m = n/W of at least W.
    static void LeadingGroup(const float* xRe, const float* xIm, float* yRe, float* yIm,
                             const float* twRe, const float* twIm, uint32_t n) {
        constexpr int K = L::kWidthLog2;
        const uint32_t m = n >> K;
        for (uint32_t p = 0; p < m; p += W) {
            const auto twiddle = [&](int i, int j, V& wRe, V& wIm) {
                const uint32_t at = n - (n >> i) + p + j * m;
                wRe = L::Load(twRe + at);
                wIm = L::Load(twIm + at);
            };
            V vRe[W], vIm[W];
#pragma GCC unroll 8
            for (int j = 0; j < W; ++j) {
                vRe[j] = L::Load(xRe + p + j * m);
                vIm[j] = L::Load(xIm + p + j * m);
            }
            GroupButterflies<L, K>(vRe, vIm, twiddle);
            V outRe[W], outIm[W];
#pragma GCC unroll 8
            for (int r = 0; r < W; ++r) {
                outRe[r] = vRe[BitReverse(r, K)];
                outIm[r] = vIm[BitReverse(r, K)];
            }
            L::StoreTransposed(yRe + W * p, outRe);
            L::StoreTransposed(yIm + W * p, outIm);
        }
    }

    // One stage with s below a vector, vectors along p (twiddles expanded
    // to runs of s): what is left of the narrow stages where the transform
    // is too short for LeadingGroup.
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

    // How the stages from t on are grouped into passes.
    enum class Pass { kLeading, kNarrow, kScalar, kWide1, kWide2 };
    static constexpr Pass PassAt(int order, int t) {
        const uint32_t n = 1u << order, s = 1u << t;
        if (s >= static_cast<uint32_t>(W)) return order - t >= 2 ? Pass::kWide2 : Pass::kWide1;
        if (W > 1 && t == 0 && (n >> L::kWidthLog2) >= static_cast<uint32_t>(W)) {
            return Pass::kLeading;
        }
        return n / 2 >= static_cast<uint32_t>(W) ? Pass::kNarrow : Pass::kScalar;
    }
    static constexpr int StagesOf(Pass pass) {
        return pass == Pass::kLeading ? L::kWidthLog2 : pass == Pass::kWide2 ? 2 : 1;
    }
    static constexpr int PassCount(int order) {
        int passes = 0;
        for (int t = 0; t < order; t += StagesOf(PassAt(order, t))) ++passes;
        return passes;
    }
    // Bit `order` set where the last pass runs in place (see FftStages), for
    // every order of a uint32_t length: looked up, not counted per call.
    static constexpr uint32_t kLastInPlace = [] {
        uint32_t orders = 0;
        for (int order = 0; order < 32; ++order) {
            if (PassCount(order) % 2 != order % 2) orders |= 1u << order;
        }
        return orders;
    }();

    // Buffer 0 holds the input; the result is in buffer order % 2. Each pass
    // writes the other buffer, except that the last one runs in place when
    // the number of passes would otherwise leave the result in the wrong
    // buffer (the last pass is always a wide or scalar group).
    static void FftStages(float* const re[2], float* const im[2], const float* twRe,
                          const float* twIm, int order) {
        const uint32_t n = 1u << order;
        const bool lastInPlace = (kLastInPlace >> order) & 1u;
        int from = 0;
        for (int t = 0; t < order;) {
            const Pass pass = PassAt(order, t);
            const int stages = StagesOf(pass);
            const int to = lastInPlace && t + stages == order ? from : 1 - from;
            const float* xRe = re[from];
            const float* xIm = im[from];
            float* yRe = re[to];
            float* yIm = im[to];
            const uint32_t offset = n - (n >> t);
            switch (pass) {
                case Pass::kLeading:
                    LeadingGroup(xRe, xIm, yRe, yIm, twRe, twIm, n);
                    break;
                case Pass::kNarrow:
                    NarrowStage(xRe, xIm, yRe, yIm, twRe + offset, twIm + offset, n, 1u << t);
                    break;
                case Pass::kScalar:
                    WideGroup<ans_lanes::Scalar, 1>(xRe, xIm, yRe, yIm, twRe, twIm, n, t);
                    break;
                case Pass::kWide1:
                    WideGroup<L, 1>(xRe, xIm, yRe, yIm, twRe, twIm, n, t);
                    break;
                case Pass::kWide2:
                    WideGroup<L, 2>(xRe, xIm, yRe, yIm, twRe, twIm, n, t);
                    break;
            }
            from = to;
            t += stages;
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

    // Vectors over k = k0 .. k0+W-1 while those stay at most m/2: the low
    // and high bins are distinct but for bin m/2, its own mirror, which the
    // last vector may reach in both halves; there, as one at a time, its
    // "high" result is written last. The rest, up to k = m/2, one at a time.
    static void RecombineForward(const float* re, const float* im, const float* cosTable,
                                 const float* sinTable, Complex* bins, int m) {
        int k = 1;
        V out[4];
        for (; k + W - 1 <= m / 2; k += W) {
            const int j = m - k - (W - 1);
            ForwardPair<L>(L::Load(re + k), L::Load(im + k), L::LoadReversed(re + j),
                           L::LoadReversed(im + j), L::Load(cosTable + k), L::Load(sinTable + k),
                           L::LoadReversed(cosTable + j), L::LoadReversed(sinTable + j), out);
            L::StoreComplex(bins + k, out[0], out[1]);
            L::StoreComplexReversed(bins + j, out[2], out[3]);
        }
        float one[4];
        for (; k <= m / 2; ++k) {
            ForwardPair<ans_lanes::Scalar>(re[k], im[k], re[m - k], im[m - k], cosTable[k],
                                           sinTable[k], cosTable[m - k], sinTable[m - k], one);
            bins[k] = {one[0], one[1]};
            bins[m - k] = {one[2], one[3]};
        }
    }

    // The inverse recombination of the bins as they are or, Gained, of the
    // bins times their gains (the products an applied gain gives), read
    // before anything is written at their indices; the vectors as in
    // RecombineForward.
    template <bool Gained>
    static void RecombineInverseOf(const Complex* bins, const float* gain, const float* cosTable,
                                   const float* sinTable, float* re, float* im, int m) {
        int k = 1;
        V out[4];
        for (; k + W - 1 <= m / 2; k += W) {
            const int j = m - k - (W - 1);
            V aRe, aIm, bRe, bIm;
            L::LoadComplex(bins + k, aRe, aIm);
            L::LoadComplexReversed(bins + j, bRe, bIm);
            if constexpr (Gained) {
                const V aGain = L::Load(gain + k), bGain = L::LoadReversed(gain + j);
                aRe = L::Mul(aRe, aGain);
                aIm = L::Mul(aIm, aGain);
                bRe = L::Mul(bRe, bGain);
                bIm = L::Mul(bIm, bGain);
            }
            InversePair<L>(aRe, aIm, bRe, bIm, L::Load(cosTable + k), L::Load(sinTable + k),
                           L::LoadReversed(cosTable + j), L::LoadReversed(sinTable + j), out);
            L::Store(re + k, out[0]);
            L::Store(im + k, out[1]);
            L::StoreReversed(re + j, out[2]);
            L::StoreReversed(im + j, out[3]);
        }
        float one[4];
        for (; k <= m / 2; ++k) {
            Complex a = bins[k], b = bins[m - k];
            if constexpr (Gained) {
                const float aGain = gain[k], bGain = gain[m - k];
                a = {a.re * aGain, a.im * aGain};
                b = {b.re * bGain, b.im * bGain};
            }
            InversePair<ans_lanes::Scalar>(a.re, a.im, b.re, b.im, cosTable[k], sinTable[k],
                                           cosTable[m - k], sinTable[m - k], one);
            re[k] = one[0];
            im[k] = one[1];
            re[m - k] = one[2];
            im[m - k] = one[3];
        }
    }

    static void RecombineInverse(const Complex* bins, const float* cosTable, const float* sinTable,
                                 float* re, float* im, int m) {
        RecombineInverseOf<false>(bins, nullptr, cosTable, sinTable, re, im, m);
    }

    static void GainedRecombineInverse(const Complex* bins, const float* gain,
                                       const float* cosTable, const float* sinTable, float* re,
                                       float* im, int m) {
        RecombineInverseOf<true>(bins, gain, cosTable, sinTable, re, im, m);
    }

    static constexpr VectorKernels Make(KernelSet set, const char* name) {
        return {set,
                name,
                Deinterleave,
                Interleave,
                WindowedDeinterleave,
                WindowedInterleave,
                FftStages,
                RecombineForward,
                RecombineInverse,
                GainedRecombineInverse};
    }
};

}  // namespace
