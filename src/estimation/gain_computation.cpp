#include <cstdint>
#include <cstring>

#include "ans.h"
#include "state/noise_suppressor.h"

namespace {

// Weight of the previous frame's term in the decision-directed a-priori SNR.
// Speech mode weighs it less: its noise estimate stays below the speech, and
// a quicker a-priori SNR opens the gain at onsets and closes it after them
// sooner, which the evaluation corpus measured as the better trade (SI-SDR
// +0.5 dB, STOI +0.01 against 0.98, for 1 dB less noise attenuation).
constexpr double kPriorWeight = 0.98;
constexpr double kSpeechPriorWeight = 0.92;

bool IsFinite(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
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
    bool finite = IsFinite(m_flatness);
    for (int k = 0; k < m_bandCount; ++k) {
        finite = finite && IsFinite(m_prevBandPower[k]) && IsFinite(m_smoothPower[k]) &&
                 IsFinite(m_noisePower[k]) && IsFinite(m_bandGain[k]);
    }
    return finite;
}

void CNoiseSuppressor::EstimateSnr() {
    const double weight = m_mode == ANS_MODE_SPEECH ? kSpeechPriorWeight : kPriorWeight;
    for (int k = 0; k < m_bandCount; ++k) {
        const float power = m_bandPower[k];
        const float noise = m_noisePower[k];
        float gamma = power / noise;
        if (gamma < 1.0f) gamma = 1.0f;
        if (gamma > 40.0f) gamma = 40.0f;
        float previous = (m_prevBandPower[k] * m_bandGain[k]) / noise;
        if (previous > 40.0f) previous = 40.0f;
        const float excess = gamma - 1.0f;
        float xi = static_cast<float>(weight * static_cast<double>(previous) +
                                      (1.0 - weight) * static_cast<double>(excess));
        if (xi > 40.0f) {
            xi = 40.0f;
        } else if (xi < 0.001f) {
            xi = 0.001f;
        }
        m_prioriSnr[k] = xi;
    }
}

void CNoiseSuppressor::ApplyGainRule() {
    const float q = m_noiseLikelihood;
    const float floor = m_gainFloor;
    for (int k = 0; k < m_bandCount; ++k) {
        const float xi = m_prioriSnr[k];
        const float qk = m_bandNoiseLikelihood[k];
        const float wiener = xi / (m_bandWeight[k] + xi);
        const float p = qk * q;
        float g = (1.0f - p) * wiener + (floor * qk) * q;
        if (g < floor) g = floor;
        m_bandGain[k] = g;
    }
}
