#pragma once

// The per-band loops of the noise estimation over a lane type, the bands as
// lanes: each lane does the plain loop's operations on its band, in the same
// order and precision (float where float, double where double), so every
// result has the plain bits. Whole vectors, then the scalar lane; the steps
// in double precision run in the double lanes beside the float ones.
// Included only by pipeline/pipeline_kernels_impl.h.
#include "common/double_lanes.h"
#include "common/select_lanes.h"
#include "fft/complex.h"
#include "state/band_tables.h"

namespace {

template <class L>
struct EstimationBodies {
    using S = ans_lanes::Scalar;
    using D = ans_lanes::DoubleOf<L>;
    using SD = ans_lanes::DoubleOf<S>;
    // Bands per pass of the steps that go through a buffer.
    static constexpr int kChunk = 64;

    // sq[j] = re^2 + im^2 of each bin.
    template <class M>
    static int SquaresRun(const Complex* bins, float* sq, int j, int n) {
        for (; j + M::kWidth <= n; j += M::kWidth) {
            typename M::V re, im;
            M::LoadComplex(bins + j, re, im);
            M::Store(sq + j, M::Add(M::Mul(re, re), M::Mul(im, im)));
        }
        return j;
    }

    // The powers of bands of one bin, band k at bin k: (0 + sq) / 1, at
    // least 1e-9.
    template <class M>
    static int SingleBinRun(const float* sq, float* power, int k, int n) {
        using F = ans_lanes::SelectOf<M>;
        const typename M::V zero = M::Set1(0.0f), one = M::Set1(1.0f), least = M::Set1(1e-9f);
        for (; k + M::kWidth <= n; k += M::kWidth) {
            const typename M::V p = F::Div(M::Add(M::Load(sq + k), zero), one);
            M::Store(power + k, F::AtLeast(p, least));
        }
        return k;
    }

    // The mean powers of the wider bands: each sum one chain of additions in
    // bin order. (Advancing several bands' chains side by side, in scalars
    // or as lanes of gathered squares, measured slower: the processor
    // already overlaps consecutive bands' chains.)
    static void WidePowers(const float* sq, const BandRange* bands, float* power, int k, int n) {
        for (; k < n; ++k) {
            const BandRange band = bands[k];
            float p = 0.0f;
            for (int j = band.first; j <= band.last; ++j) p = sq[j] + p;
            p = p / static_cast<float>(band.last - band.first + 1);
            power[k] = p < 1e-9f ? 1e-9f : p;
        }
    }

    // Each band's mean power: its bins' squares summed from 0 in bin order,
    // over the band's width, at least 1e-9. The squares run in vectors over
    // the bins; the leading bands of one bin each are their squares, in
    // vectors with the bands as lanes; the wider ones go through WidePowers.
    static void BandPowers(const Complex* spectrum, const BandRange* bands, int bandCount,
                           int single, float* power) {
        float sq[kMaxBinCount];
        const int bins = bands[bandCount - 1].last + 1;
        SquaresRun<S>(spectrum, sq, SquaresRun<L>(spectrum, sq, 0, bins), bins);
        SingleBinRun<S>(sq, power, SingleBinRun<L>(sq, power, 0, single), single);
        WidePowers(sq, bands, power, single, bandCount);
    }

    // The a-priori SNR's two terms: the previous frame's, at most 40, and
    // this frame's excess of the a-posteriori SNR, held within [1, 40].
    template <class M>
    static int SnrTermsRun(const float* power, const float* noise, const float* prevPower,
                           const float* gain, float* previous, float* excess, int i, int n) {
        using F = ans_lanes::SelectOf<M>;
        const typename M::V one = M::Set1(1.0f), forty = M::Set1(40.0f);
        for (; i + M::kWidth <= n; i += M::kWidth) {
            const typename M::V noiseV = M::Load(noise + i);
            typename M::V gamma = F::Div(M::Load(power + i), noiseV);
            gamma = F::AtMost(F::AtLeast(gamma, one), forty);
            const typename M::V prev =
                F::Div(M::Mul(M::Load(prevPower + i), M::Load(gain + i)), noiseV);
            M::Store(previous + i, F::AtMost(prev, forty));
            M::Store(excess + i, M::Sub(gamma, one));
        }
        return i;
    }

    // The decision-directed blend in double precision, rounded to float.
    template <class M>
    static int BlendRun(const float* previous, const float* excess, double weight, double rest,
                        float* xi, int i, int n) {
        const typename M::V w = M::Set1(weight), r = M::Set1(rest);
        for (; i + M::kWidth <= n; i += M::kWidth) {
            M::StoreNarrow(
                xi + i, M::Add(M::Mul(w, M::Widen(previous + i)), M::Mul(r, M::Widen(excess + i))));
        }
        return i;
    }

    // xi held within [0.001, 40].
    template <class M>
    static int SnrClampRun(float* xi, int i, int n) {
        using F = ans_lanes::SelectOf<M>;
        const typename M::V high = M::Set1(40.0f), low = M::Set1(0.001f);
        for (; i + M::kWidth <= n; i += M::kWidth)
            M::Store(xi + i, F::AtLeast(F::AtMost(M::Load(xi + i), high), low));
        return i;
    }

    static void PrioriSnr(const float* power, const float* noise, const float* prevPower,
                          const float* gain, double weight, float* xi, int n) {
        const double rest = 1.0 - weight;
        float previous[kChunk], excess[kChunk];
        for (int start = 0; start < n; start += kChunk) {
            const int count = n - start < kChunk ? n - start : kChunk;
            const float* p = power + start;
            const float* q = noise + start;
            const float* r = prevPower + start;
            const float* g = gain + start;
            float* x = xi + start;
            SnrTermsRun<S>(p, q, r, g, previous, excess,
                           SnrTermsRun<L>(p, q, r, g, previous, excess, 0, count), count);
            BlendRun<SD>(previous, excess, weight, rest, x,
                         BlendRun<D>(previous, excess, weight, rest, x, 0, count), count);
            SnrClampRun<S>(x, SnrClampRun<L>(x, 0, count), count);
        }
    }

    // The presence of noise in a band from 10 log10 of its SNR, held within
    // [low, high] and mapped linearly onto [1, 0].
    template <class M>
    static int PresenceRun(const float* logSnr, float low, float high, float* presence, int i,
                           int n) {
        using F = ans_lanes::SelectOf<M>;
        const typename M::V lowV = M::Set1(low), highV = M::Set1(high);
        const typename M::V span = M::Set1(high - low), ten = M::Set1(10.0f), one = M::Set1(1.0f);
        for (; i + M::kWidth <= n; i += M::kWidth) {
            const typename M::V x =
                F::AtLeast(F::AtMost(M::Mul(ten, M::Load(logSnr + i)), highV), lowV);
            M::Store(presence + i, M::Sub(one, F::Div(M::Sub(x, lowV), span)));
        }
        return i;
    }

    static void BandPresence(const float* logSnr, float low, float high, float* presence, int n) {
        PresenceRun<S>(logSnr, low, high, presence,
                       PresenceRun<L>(logSnr, low, high, presence, 0, n), n);
    }

    // The Wiener gain weighed by the presence of speech, at least floor.
    template <class M>
    static int GainRun(const float* xi, const float* presence, const float* weight, float q,
                       float floor, float* gain, int i, int n) {
        using F = ans_lanes::SelectOf<M>;
        const typename M::V qV = M::Set1(q), floorV = M::Set1(floor), one = M::Set1(1.0f);
        for (; i + M::kWidth <= n; i += M::kWidth) {
            const typename M::V x = M::Load(xi + i), qk = M::Load(presence + i);
            const typename M::V wiener = F::Div(x, M::Add(M::Load(weight + i), x));
            const typename M::V p = M::Mul(qk, qV);
            const typename M::V g =
                M::Add(M::Mul(M::Sub(one, p), wiener), M::Mul(M::Mul(floorV, qk), qV));
            M::Store(gain + i, F::AtLeast(g, floorV));
        }
        return i;
    }

    static void GainRule(const float* xi, const float* presence, const float* weight, float q,
                         float floor, float* gain, int n) {
        GainRun<S>(xi, presence, weight, q, floor, gain,
                   GainRun<L>(xi, presence, weight, q, floor, gain, 0, n), n);
    }

    // The inner bands' 1-2-1 smoothing, half and half with the previous value.
    template <class M>
    static int SmoothRun(const float* power, float* smooth, int k, int end) {
        const typename M::V half = M::Set1(0.5f), quarter = M::Set1(0.25f), two = M::Set1(2.0f);
        for (; k + M::kWidth <= end; k += M::kWidth) {
            const typename M::V sides = M::Add(M::Load(power + k - 1), M::Load(power + k + 1));
            const typename M::V kernel =
                M::Mul(M::Mul(M::Add(sides, M::Mul(two, M::Load(power + k))), half), quarter);
            M::Store(smooth + k, M::Add(M::Mul(half, M::Load(smooth + k)), kernel));
        }
        return k;
    }

    static void SmoothPower(const float* power, float* smooth, int n) {
        const int last = n - 1;
        smooth[0] = 0.5f * smooth[0] + 0.5f * power[0];
        SmoothRun<S>(power, smooth, SmoothRun<L>(power, smooth, 1, last), last);
        smooth[last] = 0.5f * smooth[last] + 0.5f * power[last];
    }

    // noise moves by c of the gap towards smooth, at least 1e-7; c is rise
    // where smooth is above the noise, else fall.
    template <class M>
    static typename M::V Follow(const float* smooth, float* noise, int i, typename M::V rise,
                                typename M::V fall) {
        using F = ans_lanes::SelectOf<M>;
        const typename M::V s = M::Load(smooth + i), v = M::Load(noise + i);
        const typename M::V c = F::IfGreater(s, v, rise, fall);
        const typename M::V moved = M::Add(M::Mul(M::Sub(M::Set1(1.0f), c), v), M::Mul(c, s));
        return F::AtLeast(moved, M::Set1(1e-7f));
    }

    template <class M>
    static int FlatnessRun(const float* smooth, float rise, float* noise, int i, int n) {
        const typename M::V riseV = M::Set1(rise), one = M::Set1(1.0f);
        for (; i + M::kWidth <= n; i += M::kWidth)
            M::Store(noise + i, Follow<M>(smooth, noise, i, riseV, one));
        return i;
    }

    static void FollowFlatness(const float* smooth, float rise, float* noise, int n) {
        FlatnessRun<S>(smooth, rise, noise, FlatnessRun<L>(smooth, rise, noise, 0, n), n);
    }

    // The rise of the presence rule, float((q * 0.005) * presence), in double
    // lanes; held at 5e-5 at least where it is used.
    template <class M>
    static int RiseRun(const float* presence, double rate, float* rise, int i, int n) {
        const typename M::V r = M::Set1(rate);
        for (; i + M::kWidth <= n; i += M::kWidth)
            M::StoreNarrow(rise + i, M::Mul(r, M::Widen(presence + i)));
        return i;
    }

    template <class M>
    static int PresenceFollowRun(const float* smooth, const float* rise, float* noise, int i,
                                 int n) {
        using F = ans_lanes::SelectOf<M>;
        const typename M::V least = M::Set1(5e-5f), fall = M::Set1(0.1f);
        for (; i + M::kWidth <= n; i += M::kWidth) {
            const typename M::V up = F::AtLeast(M::Load(rise + i), least);
            M::Store(noise + i, Follow<M>(smooth, noise, i, up, fall));
        }
        return i;
    }

    static void FollowPresence(const float* smooth, const float* presence, double q, float* noise,
                               int n) {
        const double rate = q * 0.005;
        float rise[kChunk];
        for (int start = 0; start < n; start += kChunk) {
            const int count = n - start < kChunk ? n - start : kChunk;
            const float* s = smooth + start;
            const float* p = presence + start;
            float* v = noise + start;
            RiseRun<SD>(p, rate, rise, RiseRun<D>(p, rate, rise, 0, count), count);
            PresenceFollowRun<S>(s, rise, v, PresenceFollowRun<L>(s, rise, v, 0, count), count);
        }
    }
};

}  // namespace
