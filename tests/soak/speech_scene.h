#pragma once

#include <cstdint>
#include <vector>

#include "test_random.h"

// A deterministic scene for long runs: one talker (voiced syllables from a
// gliding pulse train through two formant resonators, fricative bursts,
// pauses between phrases) heard on every channel at a gain of its own, over
// background noise of each channel's own whose kind and level change every
// few seconds. Samples stay within [-1, 1].
class SpeechScene {
  public:
    SpeechScene(int sampleRate, int channels, uint32_t seed);

    // Writes frames * channels interleaved samples; returns true when the
    // talker was silent for the whole block.
    bool Fill(float* block, int frames);

  private:
    enum class Segment { kPause, kVoiced, kFricative };
    enum class NoiseKind { kWhite, kPink, kBrown, kHum, kFan, kCount };

    struct Resonator {
        float a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
        void Tune(float hz, float bandwidth, float rate);
        float Next(float x);
    };

    struct ChannelNoise {
        ans_test::TestRandom random;
        float b0 = 0, b1 = 0, b2 = 0, brown = 0, fan = 0;
    };

    float Uniform();  // [-1, 1)
    float Between(float low, float high);
    void NextSegment();
    void NextNoise();
    float Talker();
    float Noise(ChannelNoise& noise, float hum);

    const float m_rate;
    const int m_channels;
    ans_test::TestRandom m_random;

    Segment m_segment = Segment::kPause;
    int m_segmentLength = 1;
    int m_segmentAt = 1;
    int m_syllablesLeft = 0;
    float m_amplitude = 0, m_f0Start = 0, m_f0End = 0, m_phase = 0, m_fricativeLow = 0;
    Resonator m_formant1, m_formant2;

    NoiseKind m_noiseKind = NoiseKind::kWhite;
    float m_noiseLevel = 0;
    int m_noiseLeft = 0;
    float m_humPhase = 0, m_humHz = 50;
    std::vector<float> m_talkerGain;
    std::vector<ChannelNoise> m_noise;
};
