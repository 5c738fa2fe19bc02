#include "common/float_math.h"
#include "state/noise_suppressor.h"
#include "state/pipeline_kernels.h"

namespace {

// dB bounds of the presence mappings.
constexpr float kGlobalLow = -10.0f;  // 10 log10(0.1)
constexpr float kGlobalHigh = 10.0f;  // 10 log10(10)
const float kBandLow = static_cast<float>(10.0 * std::log10(0.5));
const float kBandHigh = static_cast<float>(10.0 * std::log10(40.0));

// A band SNR in [0, kSureNoise) maps to a presence of 1 whatever its log:
// 10 Log10(0.49) is -3.1 dB, below kBandLow (-3.0103), and the mapping holds
// everything below kBandLow at kBandLow, as it does the -10 dB of a log of
// -1. (NaN and negative SNRs, whose logs are NaN, are not among them.)
constexpr float kSureNoise = 0.49f;
constexpr float kSureNoiseLog = -1.0f;

}  // namespace

void CNoiseSuppressor::EstimateNoisePresence() {
    UpdateFlatness();  // and the mean a-priori SNR

    float x = 10.0f * Log10(m_meanPrioriSnr);
    if (x > kGlobalHigh) x = kGlobalHigh;
    if (x < kGlobalLow) x = kGlobalLow;
    m_noiseLikelihood = 1.0f - (x - kGlobalLow) / (kGlobalHigh - kGlobalLow);

    // Per band the same mapping of its own SNR, from 0.5 to 40. The bands
    // of sure noise, most bands of most frames, take kSureNoiseLog; the log
    // is computed for the others alone, gathered into a run of their own.
    float logSnr[kMaxBandCount], snr[kMaxBandCount], snrLog[kMaxBandCount];
    int band[kMaxBandCount];
    int count = 0;
    for (int k = 0; k < m_bandCount; ++k) {
        const float xi = m_prioriSnr[k];
        logSnr[k] = kSureNoiseLog;
        snr[count] = xi;
        band[count] = k;
        count += xi >= 0.0f && xi < kSureNoise ? 0 : 1;
    }
    m_kernels->decimalLog(snr, snrLog, count);
    for (int i = 0; i < count; ++i) logSnr[band[i]] = snrLog[i];
    m_kernels->bandPresence(logSnr, kBandLow, kBandHigh, m_bandNoiseLikelihood, m_bandCount);

    if (m_frameCount == 0) m_parityCount = 0;
    ++m_parityCount;
    if (m_parityCount > 1) {
        m_adaptNoise = 1;
        m_parityCount = 0;
    }
}

// The three sums over the statistics bands, each in band order, in one
// loop: each is a chain of dependent additions, and side by side the three
// take the time of one.
void CNoiseSuppressor::UpdateFlatness() {
    const int count = m_statBandEnd - m_statBandBegin;
    const float* power = m_bandPower + m_statBandBegin;
    const float* snr = m_prioriSnr + m_statBandBegin;
    float logPower[kMaxBandCount];
    m_kernels->naturalLog(power, logPower, count);
    float sumLog = 0.0f;
    float sumLin = 0.0f;
    float sumSnr = 0.0f;
    for (int k = 0; k < count; ++k) {
        sumLog += logPower[k];
        sumLin += power[k];
        sumSnr += snr[k];
    }
    const float n = static_cast<float>(count);
    m_meanPrioriSnr = sumSnr / n;
    const float arithmetic = sumLin / n;
    const float meanLog = sumLog / n;
    const float flatness = Exp(meanLog) / arithmetic;
    if (m_frameCount == 0) {
        m_flatness = flatness;
    } else {
        const float step = flatness - m_flatness;
        m_flatness =
            static_cast<float>(static_cast<double>(m_flatness) + 0.5 * static_cast<double>(step));
    }
}
