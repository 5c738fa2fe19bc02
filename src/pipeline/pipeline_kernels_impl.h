#pragma once

// The pipeline kernel bodies over a lane type, built like the transforms'
// (fft/vector_kernels_impl.h): whole vectors, then the scalar lane.
#include <cstddef>

#include "common/log_kernel.h"
#include "estimation/estimation_kernels_impl.h"
#include "fft/lanes.h"
#include "pipeline/channel_lanes.h"
#include "state/pipeline_kernels.h"

namespace {

template <class L>
struct PipelineBodies {
    using S = ans_lanes::Scalar;

    template <class M>
    static int MixRun(const float* const* channels, int channelCount, int at, float scale,
                      float* mix, int i, int n) {
        const typename M::V s = M::Set1(scale);
        for (; i + M::kWidth <= n; i += M::kWidth) {
            typename M::V sum = M::Set1(0.0f);
            for (int ch = 0; ch < channelCount; ++ch)
                sum = M::Add(sum, M::Load(channels[ch] + at + i));
            M::Store(mix + i, M::Mul(sum, s));
        }
        return i;
    }

    static void MixDown(const float* const* channels, int channelCount, int at, float scale,
                        float* mix, int n) {
        MixRun<S>(channels, channelCount, at, scale, mix,
                  MixRun<L>(channels, channelCount, at, scale, mix, 0, n), n);
    }

    // count bins of one store of the plan: the cross-fade's products and
    // the flat gain, the store's fade selecting one of the two in every lane.
    template <class M>
    static void Store(const SpreadStore& store, int count, const float* gain, const float* fade,
                      float* binGain) {
        using F = ans_lanes::SelectOf<M>;
        const typename M::V own = M::Set1(gain[store.own]), next = M::Set1(gain[store.next]);
        const typename M::V isFade = M::Set1(store.fade), half = M::Set1(0.5f);
        for (int t = 0; t < count; t += M::kWidth) {
            const int j = store.bin + t;
            const typename M::V faded = M::Add(M::Mul(own, M::Load(fade + kMaxBinCount + j)),
                                               M::Mul(next, M::Load(fade + j)));
            M::Store(binGain + j, F::IfGreater(isFade, half, faded, own));
        }
    }

    // The leading bands of one bin as one run of the gains themselves, in
    // whole vectors within the gains' bandCount floats (the last may reach
    // past the run, into bins the stores after it overwrite); then the
    // plan's stores in order, each the same operations whatever its run, so
    // that no branch depends on a band's width; the single bins at the end.
    static void SpreadGains(const SpreadPlan& plan, const float* gain, const float* fade,
                            float* binGain) {
        int j = 0;
        for (; j < plan.single && j + L::kWidth <= plan.bandCount; j += L::kWidth)
            L::Store(binGain + j, L::Load(gain + j));
        for (; j < plan.single; ++j) binGain[j] = gain[j];
        int i = 0;
        for (; i < plan.storeCount && plan.stores[i].count == kSpreadWidth; ++i)
            Store<L>(plan.stores[i], kSpreadWidth, gain, fade, binGain);
        for (; i < plan.storeCount; ++i) Store<S>(plan.stores[i], 1, gain, fade, binGain);
    }

    // The interleaved block and the channels' arrays, frame i of the block
    // at input + i * c. Mono is a straight run, stereo one deinterleave of
    // sample pairs, and every other count moves groups of 4 adjacent
    // channels through transposes; the channels and frames left over take
    // the plain loop. A move gives each of these forms for its direction.
    template <class Move>
    static void MoveChannels(const Move& move, int channels, int n) {
        int vectorChannels = 0, vectorFrames = 0;
        if (L::kWidth > 1 && channels != 3) {
            vectorChannels = channels <= 2 ? channels : channels - channels % 4;
            vectorFrames = n - n % L::kWidth;
        }
        // One loop per form, so that the compiler keeps each one's pointers
        // and counters in registers.
        if constexpr (L::kWidth > 1) {
            if (channels == 1) {
                for (int i = 0; i < vectorFrames; i += L::kWidth) move.Mono(i);
            } else if (channels == 2) {
                for (int i = 0; i < vectorFrames; i += L::kWidth) move.Pair(i);
            } else {
                for (int i = 0; i < vectorFrames; i += L::kWidth)
                    for (int g = 0; g < vectorChannels; g += 4) move.Group(g, i);
            }
        }
        move.Plain(0, vectorChannels, vectorFrames, n);
        move.Plain(vectorChannels, channels, 0, n);
    }

    // blocks[ch][at + i] = Bounded(input[i * c + ch]).
    struct Split {
        const float* input;
        std::ptrdiff_t c;
        float* const* blocks;
        int at;

        void Mono(int i) const {
            using X = ans_lanes::ChannelLanes<L>;
            L::Store(blocks[0] + at + i, X::Bound(L::Load(input + i)));
        }
        void Pair(int i) const {
            using X = ans_lanes::ChannelLanes<L>;
            typename L::V a, b;
            L::LoadComplex(reinterpret_cast<const Complex*>(input) + i, a, b);
            L::Store(blocks[0] + at + i, X::Bound(a));
            L::Store(blocks[1] + at + i, X::Bound(b));
        }
        void Group(int g, int i) const {
            using X = ans_lanes::ChannelLanes<L>;
            typename L::V r[4];
            X::LoadRows(input + i * c + g, c, r);
            X::Transpose(r);
            for (int j = 0; j < 4; ++j) L::Store(blocks[g + j] + at + i, X::Bound(r[j]));
        }
        void Plain(int ch0, int ch1, int i0, int n) const {
            for (int ch = ch0; ch < ch1; ++ch) {
                float* block = blocks[ch] + at;
                for (int i = i0; i < n; ++i) block[i] = ans_lanes::Bounded(input[i * c + ch]);
            }
        }
    };

    // output[i * c + ch] = blocks[ch][at + i], and with kAdd
    // output[i * c + ch] + blocks[ch][at + i].
    template <bool kAdd>
    struct Join {
        const float* const* blocks;
        std::ptrdiff_t c;
        int at;
        float* output;

        void Mono(int i) const {
            const typename L::V x = L::Load(blocks[0] + at + i);
            L::Store(output + i, kAdd ? L::Add(L::Load(output + i), x) : x);
        }
        void Pair(int i) const {
            typename L::V a = L::Load(blocks[0] + at + i), b = L::Load(blocks[1] + at + i);
            Complex* pairs = reinterpret_cast<Complex*>(output) + i;
            if (kAdd) {
                typename L::V outA, outB;
                L::LoadComplex(pairs, outA, outB);
                a = L::Add(outA, a);
                b = L::Add(outB, b);
            }
            L::StoreComplex(pairs, a, b);
        }
        void Group(int g, int i) const {
            using X = ans_lanes::ChannelLanes<L>;
            typename L::V r[4];
            for (int j = 0; j < 4; ++j) r[j] = L::Load(blocks[g + j] + at + i);
            X::Transpose(r);
            float* rows = output + i * c + g;
            if (kAdd) {
                typename L::V out[4];
                X::LoadRows(rows, c, out);
                for (int k = 0; k < 4; ++k) r[k] = L::Add(out[k], r[k]);
            }
            X::StoreRows(rows, c, r);
        }
        void Plain(int ch0, int ch1, int i0, int n) const {
            for (int ch = ch0; ch < ch1; ++ch) {
                const float* block = blocks[ch] + at;
                for (int i = i0; i < n; ++i) {
                    float& out = output[i * c + ch];
                    out = kAdd ? out + block[i] : block[i];
                }
            }
        }
    };

    static void Deinterleave(const float* input, int channels, float* const* blocks, int at,
                             int n) {
        MoveChannels(Split{input, channels, blocks, at}, channels, n);
    }

    template <bool kAdd>
    static void Interleave(const float* const* blocks, int channels, int at, float* output, int n) {
        MoveChannels(Join<kAdd>{blocks, channels, at, output}, channels, n);
    }

    // Constant-initialised, so no code of the set runs before the
    // processor has been checked.
    static constexpr PipelineKernels Make(KernelSet set, const char* name) {
        return {set,
                name,
                MixDown,
                SpreadGains,
                LogBodies<L, DecimalLog>::Log,
                LogBodies<L, NaturalLog>::Log,
                Deinterleave,
                Interleave<false>,
                Interleave<true>,
                EstimationBodies<L>::BandPowers,
                EstimationBodies<L>::PrioriSnr,
                EstimationBodies<L>::BandPresence,
                EstimationBodies<L>::GainRule,
                EstimationBodies<L>::SmoothPower,
                EstimationBodies<L>::FollowFlatness,
                EstimationBodies<L>::FollowPresence};
    }
};

}  // namespace
