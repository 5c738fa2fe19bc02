#pragma once

// The pipeline kernel bodies over a lane type, built like the transforms'
// (fft/vector_kernels_impl.h): whole vectors, then the scalar lane.
#include "common/log_kernel.h"
#include "fft/lanes.h"
#include "state/pipeline_kernels.h"

namespace {

template <class L>
struct PipelineBodies {
    using S = ans_lanes::Scalar;

    template <class M>
    static int MultiplyRun(const float* a, const float* b, float* out, int i, int n) {
        for (; i + M::kWidth <= n; i += M::kWidth) {
            M::Store(out + i, M::Mul(M::Load(a + i), M::Load(b + i)));
        }
        return i;
    }

    static void Multiply(const float* a, const float* b, float* out, int n) {
        MultiplyRun<S>(a, b, out, MultiplyRun<L>(a, b, out, 0, n), n);
    }

    template <class M>
    static int ScaledRun(const float* w, float scale, float* x, int i, int n) {
        const typename M::V s = M::Set1(scale);
        for (; i + M::kWidth <= n; i += M::kWidth) {
            M::Store(x + i, M::Mul(M::Mul(M::Load(w + i), s), M::Load(x + i)));
        }
        return i;
    }

    static void ScaledMultiply(const float* w, float scale, float* x, int n) {
        ScaledRun<S>(w, scale, x, ScaledRun<L>(w, scale, x, 0, n), n);
    }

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

    // binGain[j] = gain(j) for j in [first, end).
    template <class M, class G>
    static void FillRun(float* binGain, int first, int end, const G& gain) {
        int j = first;
        for (; j + M::kWidth <= end; j += M::kWidth) M::Store(binGain + j, gain.template At<M>(j));
        for (; j < end; ++j) binGain[j] = gain.template At<S>(j);
    }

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

    static void SpreadGains(const BandRange* bands, int bandCount, const float* gain,
                            const float* fade, float* binGain) {
        const int lastBand = bandCount - 1;
        for (int k = 0; k <= lastBand; ++k) {
            const BandRange band = bands[k];
            const int mid = (band.first + band.last) / 2;
            const bool flat = k == lastBand || band.first == band.last;
            FillRun<L>(binGain, band.first, flat ? band.last + 1 : mid, Flat{gain[k]});
            if (flat) continue;
            FillRun<L>(binGain, mid, band.last + 1, Fade{gain[k], gain[k + 1], fade});
        }
    }

    template <class M>
    static int ApplyRun(Complex* bins, const float* binGain, int j, int n) {
        for (; j + M::kWidth <= n; j += M::kWidth) {
            typename M::V re, im;
            M::LoadComplex(bins + j, re, im);
            const typename M::V g = M::Load(binGain + j);
            M::StoreComplex(bins + j, M::Mul(re, g), M::Mul(im, g));
        }
        return j;
    }

    static void ApplyGains(Complex* bins, const float* binGain, int n) {
        ApplyRun<S>(bins, binGain, ApplyRun<L>(bins, binGain, 0, n), n);
    }

    // Constant-initialised, so no code of the set runs before the
    // processor has been checked.
    static constexpr PipelineKernels Make(KernelSet set, const char* name) {
        return {set,     name,        Multiply,   ScaledMultiply,
                MixDown, SpreadGains, ApplyGains, Log10Bodies<L>::Log10};
    }
};

}  // namespace
