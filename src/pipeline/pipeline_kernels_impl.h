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

    // binGain[j] = gain(j) for j in [first, end), in whole vectors from
    // first while they lie within [0, limit): the last one may reach past
    // end into the runs after this one, which are written later and so
    // overwrite it. Only near limit does the run end in scalars.
    template <class G>
    static void FillRun(float* binGain, int first, int end, int limit, const G& gain) {
        int j = first;
        for (; j < end && j + L::kWidth <= limit; j += L::kWidth)
            L::Store(binGain + j, gain.template At<L>(j));
        for (; j < end; ++j) binGain[j] = gain.template At<S>(j);
    }

    // The leading bands of one bin each: bin j takes gain[j].
    struct Copy {
        const float* gain;
        template <class M>
        typename M::V At(int j) const {
            return M::Load(gain + j);
        }
    };

    struct Flat {
        float own;
        template <class M>
        typename M::V At(int) const {
            return M::Set1(own);
        }
    };

    // own * (1 - f) + next * f, f and 1 - f from the fade table.
    struct Fade {
        float own, next;
        const float* fade;
        template <class M>
        typename M::V At(int j) const {
            return M::Add(M::Mul(M::Set1(own), M::Load(fade + kMaxBinCount + j)),
                          M::Mul(M::Set1(next), M::Load(fade + j)));
        }
    };

    // The runs in bin order, each written from its first bin (FillRun): the
    // leading bands of one bin as one run of the gains themselves, then each
    // band's flat part and its cross-fade. A run of a few bins is then one
    // store, not a scalar loop of varying length.
    static void SpreadGains(const BandRange* bands, int bandCount, int single, const float* gain,
                            const float* fade, float* binGain) {
        const int lastBand = bandCount - 1;
        const int bins = bands[lastBand].last + 1;
        // The gains are read as vectors only within their bandCount floats.
        FillRun(binGain, 0, single, bandCount, Copy{gain});
        for (int k = single; k <= lastBand; ++k) {
            const BandRange band = bands[k];
            const int mid = (band.first + band.last) / 2;
            const bool flat = k == lastBand || band.first == band.last;
            FillRun(binGain, band.first, flat ? band.last + 1 : mid, bins, Flat{gain[k]});
            if (flat) continue;
            FillRun(binGain, mid, band.last + 1, bins, Fade{gain[k], gain[k + 1], fade});
        }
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
