/*
 * Synthesises interleaved test audio frame by frame, mixing one shared talker signal with noise
 * made separately for each channel. Fill drives it: it renews the noise when its time is up,
 * advances one hum shared by the channels, takes one sample from Talker and adds Noise per
 * channel. Talker asks NextSegment for a new pause or syllable when the old one runs out. The
 * state lives in the members, so the same seed, rate and channel count give the same samples
 * however the frames are split into calls.
 */
#include "speech_scene.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318530718f;

}  // namespace

void SpeechScene::Resonator::Tune(float hz, float bandwidth, float rate) {
    // The pole radius stays below 1 for a positive bandwidth, so the ringing dies away. At 90 Hz
    // and 48000 samples a second it is exp(-0.00589), about 0.994.
    const float r = std::exp(-kTwoPi / 2 * bandwidth / rate);
    a1 = 2 * r * std::cos(kTwoPi * hz / rate);
    a2 = -r * r;
    gain = 1 - r;  // keeps the peak response near 1 whatever the bandwidth
}

float SpeechScene::Resonator::Next(float x) {
    const float y = gain * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
}

SpeechScene::SpeechScene(int sampleRate, int channels, uint32_t seed)
    : m_rate(static_cast<float>(sampleRate)), m_channels(channels), m_random(seed) {
    for (int c = 0; c < channels; ++c) {
        // Each gain takes one draw from m_random, so the channel count also shifts the talker and
        // noise choices that follow.
        m_talkerGain.push_back(Between(0.6f, 1.0f));
        m_noise.push_back(
            ChannelNoise{ans_test::TestRandom(seed * 2654435761u + static_cast<uint32_t>(c) + 1)});
    }
}

float SpeechScene::Uniform() {
    return m_random.Uniform();
}

float SpeechScene::Between(float low, float high) {
    return low + (high - low) * 0.5f * (Uniform() + 1.0f);
}

// Phrases of 3 to 8 syllables, 0.3 to 1.5 s apart; three syllables in four
// are voiced.
void SpeechScene::NextSegment() {
    m_segmentAt = 0;
    // The counter starts at 0, so a scene opens with a pause, which also sets the length of the
    // phrase after it.
    if (m_syllablesLeft == 0) {
        m_segment = Segment::kPause;
        m_segmentLength = static_cast<int>(Between(0.3f, 1.5f) * m_rate);
        m_syllablesLeft = 3 + static_cast<int>(Between(0.0f, 5.99f));
        return;
    }
    --m_syllablesLeft;
    // Uniform covers [-1, 1), and three quarters of that lies below 0.5.
    if (Uniform() < 0.5f) {
        m_segment = Segment::kVoiced;
        m_segmentLength = static_cast<int>(Between(0.12f, 0.3f) * m_rate);
        m_amplitude = Between(0.3f, 0.7f);
        m_f0Start = Between(90.0f, 220.0f);
        m_f0End = m_f0Start * Between(0.8f, 1.25f);
        m_formant1.Tune(Between(300.0f, 800.0f), 90.0f, m_rate);
        m_formant2.Tune(Between(900.0f, 2400.0f), 140.0f, m_rate);
    } else {
        m_segment = Segment::kFricative;
        m_segmentLength = static_cast<int>(Between(0.06f, 0.15f) * m_rate);
        m_amplitude = Between(0.05f, 0.15f);
    }
}

// Every 4 to 9 s another kind of noise at another level, -46 to -22 dBFS.
void SpeechScene::NextNoise() {
    // 4.99 truncates to 4, the value of kFan, so kCount is never drawn.
    m_noiseKind = static_cast<NoiseKind>(static_cast<int>(Between(0.0f, 4.99f)));
    m_noiseLevel = Between(0.005f, 0.08f);
    m_noiseLeft = static_cast<int>(Between(4.0f, 9.0f) * m_rate);
    m_humHz = Uniform() < 0.0f ? 50.0f : 60.0f;
}

float SpeechScene::Talker() {
    if (m_segmentAt >= m_segmentLength) NextSegment();
    const float t = static_cast<float>(m_segmentAt++) / static_cast<float>(m_segmentLength);
    // Half a sine takes the level up from zero and back, so a syllable starts and ends without a
    // step.
    const float envelope = m_amplitude * std::sin(kTwoPi / 2 * t);
    switch (m_segment) {
        case Segment::kPause:
            return 0.0f;
        case Segment::kVoiced: {
            m_phase += (m_f0Start + (m_f0End - m_f0Start) * t) / m_rate;
            float pulse = 0.0f;
            if (m_phase >= 1.0f) {
                // Keeping the remainder instead of resetting to 0 makes the average pulse spacing
                // follow the pitch, not whole samples.
                m_phase -= 1.0f;
                pulse = 1.0f;
            }
            return envelope * (m_formant1.Next(pulse) * 8.0f + m_formant2.Next(pulse) * 4.0f);
        }
        case Segment::kFricative: {
            const float white = Uniform();
            m_fricativeLow = 0.7f * m_fricativeLow + 0.3f * white;
            return envelope * (white - m_fricativeLow);  // high-passed
        }
    }
    return 0.0f;
}

float SpeechScene::Noise(ChannelNoise& n, float hum) {
    const float white = n.random.Uniform();
    switch (m_noiseKind) {
        case NoiseKind::kWhite:
            return white;
        case NoiseKind::kPink:
            n.b0 = 0.99765f * n.b0 + white * 0.0990460f;
            n.b1 = 0.96300f * n.b1 + white * 0.2965164f;
            n.b2 = 0.57000f * n.b2 + white * 1.0526913f;
            return (n.b0 + n.b1 + n.b2 + white * 0.1848f) * 0.25f;
        case NoiseKind::kBrown:
            // 0.1^2 / (1 - 0.995^2) is about 1.0025, so once settled this has nearly the RMS of
            // the white noise that feeds it.
            n.brown = 0.995f * n.brown + 0.1f * white;
            return n.brown;
        case NoiseKind::kHum:
            return hum + 0.05f * white;
        default:
            n.fan = 0.9f * n.fan + 0.1f * white;
            return 2.0f * n.fan + 0.3f * hum;
    }
}

bool SpeechScene::Fill(float* block, int frames) {
    bool silent = true;
    for (int i = 0; i < frames; ++i) {
        if (m_noiseLeft-- <= 0) NextNoise();
        m_humPhase += m_humHz / m_rate;
        if (m_humPhase >= 1.0f) m_humPhase -= 1.0f;
        const float angle = kTwoPi * m_humPhase;
        const float hum =
            0.6f * std::sin(angle) + 0.3f * std::sin(3 * angle) + 0.1f * std::sin(5 * angle);
        const float talker = Talker();
        silent = silent && talker == 0.0f;
        for (int c = 0; c < m_channels; ++c) {
            const float x = m_talkerGain[c] * talker + m_noiseLevel * Noise(m_noise[c], hum);
            block[i * m_channels + c] = std::fmax(-1.0f, std::fmin(1.0f, x));
        }
    }
    return silent;
}
