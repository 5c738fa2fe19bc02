#include <cstdint>
#include <cstring>

#include "ans.h"
#include "state/noise_suppressor.h"
#include "state/pipeline_kernels.h"

namespace {

// Weight of the previous frame's term in the decision-directed a-priori SNR.
// Speech mode weighs it less: its noise estimate stays below the speech, and
// a quicker a-priori SNR opens the gain at onsets and closes it after them
// sooner, which the evaluation corpus measured as the better trade (SI-SDR
// +0.5 dB, STOI +0.01 against 0.98, for 1 dB less noise attenuation).
constexpr double kPriorWeight = 0.98;
constexpr double kSpeechPriorWeight = 0.92;

// 1 where value is infinite or NaN (all exponent bits set), else 0; without
// a branch, so the loops over the bands vectorise.
uint32_t NotFinite(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return ((bits & 0x7f800000u) + 0x00800000u) >> 31;
}

}  // namespace

void CNoiseSuppressor::ComputeGains() {
    EstimateSnr();
    EstimateNoisePresence();
    TrackNoise();
    std::memcpy(m_prevBandPower, m_bandPower,
                static_cast<std::size_t>(m_bandCount) * sizeof(float));
    ApplyGainRule();

    // Finite samples so large that a band power overflows would leave the
    // carried state non-finite for ever; start it again from its set-up values.
    if (!EstimationIsFinite()) ResetEstimation();
}

bool CNoiseSuppressor::EstimationIsFinite() const {
    uint32_t notFinite = NotFinite(m_flatness);
    for (int k = 0; k < m_bandCount; ++k) {
        notFinite |= NotFinite(m_prevBandPower[k]) | NotFinite(m_smoothPower[k]) |
                     NotFinite(m_noisePower[k]) | NotFinite(m_bandGain[k]);
    }
    return notFinite == 0;
}

// Per band: the a-posteriori SNR gamma = power / noise within [1, 40]; the
// previous frame's SNR (power * gain) / noise, at most 40; the a-priori SNR
// xi, their blend weight * previous + (1 - weight) * (gamma - 1) in double
// precision, within [0.001, 40].
void CNoiseSuppressor::EstimateSnr() {
    const double weight = m_mode == ANS_MODE_SPEECH ? kSpeechPriorWeight : kPriorWeight;
    m_kernels->prioriSnr(m_bandPower, m_noisePower, m_prevBandPower, m_bandGain, weight,
                         m_prioriSnr, m_bandCount);
}

// Per band, with the frame's noise presence q and the band's qk: the Wiener
// gain xi / (weight + xi) where speech is, (1 - qk q) of it, plus the floor
// where noise is, floor qk q; at least the floor.
void CNoiseSuppressor::ApplyGainRule() {
    m_kernels->gainRule(m_prioriSnr, m_bandNoiseLikelihood, m_bandWeight, m_noiseLikelihood,
                        m_gainFloor, m_bandGain, m_bandCount);
}
