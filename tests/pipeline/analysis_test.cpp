#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pipeline/pipeline_support.h"
#include "test_support.h"

using namespace ans_test;

namespace {

TEST(Analysis, DownMixOfOneChannelIsTheChannel) {
    auto engine = MakeEngine(160, 1, 16000);
    Noise noise(2);
    std::vector<float> in(160);
    for (float& x : in) x = noise.Next();
    StageAndMix(*engine, in.data());
    for (int i = 0; i < 160; ++i) EXPECT_EQ(engine->m_mixHistory[160 + i], in[i]);
}

TEST(Analysis, DownMixOfIdenticalChannelsIsScaledBySqrtC) {
    for (int channels : {2, 3, 8}) {
        auto engine = MakeEngine(80, channels, 8000);
        Noise noise(3);
        std::vector<float> mono(80), in(80 * channels);
        for (int i = 0; i < 80; ++i) {
            mono[i] = noise.Next();
            for (int c = 0; c < channels; ++c) in[i * channels + c] = mono[i];
        }
        StageAndMix(*engine, in.data());
        for (int i = 0; i < 80; ++i) {
            EXPECT_NEAR(engine->m_mixHistory[80 + i], std::sqrt(channels) * mono[i], 2e-6f);
        }
    }
}

TEST(Analysis, FirstFrameIsZerosThenTheWindowedBlock) {
    const int n = 100;
    auto engine = MakeEngine(n, 1, 48000);
    std::vector<float> in(n, 0.5f);
    StageAndMix(*engine, in.data());
    const float* frame = engine->WindowFrame(-1);
    for (int i = 0; i < n; ++i) EXPECT_EQ(frame[i], 0.0f);
    for (int i = n; i < 2 * n; ++i) EXPECT_EQ(frame[i], engine->m_window[i] * 0.5f);
    for (int i = 2 * n; i < engine->m_fftSize; ++i) EXPECT_EQ(frame[i], 0.0f);
}

TEST(Analysis, BandPowersAreMeanBinPowersWithAFloor) {
    auto engine = MakeEngine(256, 1, 16000);  // N = L/2: no zero fill
    std::vector<float> silence(256, 0.0f), in(256);
    StageAndMix(*engine, silence.data());
    engine->AnalyseFrame(-1);
    for (int k = 0; k < engine->m_bandCount; ++k) EXPECT_EQ(engine->m_bandPower[k], 1e-9f);

    Noise noise(4);
    for (float& x : in) x = noise.Next();
    StageAndMix(*engine, in.data());
    engine->AnalyseFrame(-1);
    const Complex* x = engine->m_mixSpectrum;
    for (int k = 0; k < 34; ++k)
        EXPECT_EQ(engine->m_bandPower[k], x[k].re * x[k].re + x[k].im * x[k].im);
    const BandRange wide = engine->m_bandTable[53];
    double sum = 0.0;
    for (int j = wide.first; j <= wide.last; ++j) sum += x[j].re * x[j].re + x[j].im * x[j].im;
    EXPECT_NEAR(engine->m_bandPower[53], sum / (wide.last - wide.first + 1),
                1e-5 * engine->m_bandPower[53]);
}

}  // namespace
