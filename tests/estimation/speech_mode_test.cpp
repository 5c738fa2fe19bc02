#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

#include "estimation/estimation_support.h"
#include "fft/pi.h"
#include "test_support.h"

using namespace ans_test;

namespace {

// The speech-mode tracker written plainly from its rule: it keeps every
// frame's smoothed powers and takes the minimum over the frames of the
// running sub-window and the five completed before it, with sub-windows of W
// frames counted from the first frame.
class ReferenceTracker {
  public:
    ReferenceTracker(int bands, int window, int initFrames)
        : m_bands(bands),
          m_window(window),
          m_initFrames(initFrames),
          m_smooth(bands, 1.0f),
          m_noise(bands, 1.0f) {}

    // One frame: powers P, and the presence values the engine computed for it.
    void Frame(const float* power, float q, const float* qk) {
        const int last = m_bands - 1;
        std::vector<float> s(m_smooth);
        s[0] = 0.5f * m_smooth[0] + 0.5f * power[0];
        for (int k = 1; k < last; ++k) {
            s[k] = 0.5f * m_smooth[k] +
                   ((power[k - 1] + power[k + 1]) + 2.0f * power[k]) * 0.5f * 0.25f;
        }
        s[last] = 0.5f * m_smooth[last] + 0.5f * power[last];
        m_smooth = s;
        m_history.push_back(s);

        const int frame = static_cast<int>(m_history.size()) - 1;
        for (int k = 0; k < m_bands; ++k) {
            float n = m_noise[k];
            if (frame < m_initFrames) {
                n = s[k];
            } else {
                float c = 0.1f;
                if (s[k] > n) {
                    c = static_cast<float>((static_cast<double>(q) * 0.005) *
                                           static_cast<double>(qk[k]));
                    c = std::max(c, 5e-5f);
                }
                n = (1.0f - c) * n + c * s[k];
            }
            n = std::max(n, 1e-7f);
            if (frame >= m_initFrames) n = std::max(n, 1.5f * WindowMinimum(frame, k));
            m_noise[k] = n;
        }
    }

    float Noise(int band) const { return m_noise[band]; }

  private:
    float WindowMinimum(int frame, int band) const {
        // A sub-window that closes with this frame counts as completed.
        const int running = (frame + 1) % m_window == 0 ? (frame + 1) / m_window : frame / m_window;
        const int first = std::max(0, (running - 5) * m_window);
        float least = FLT_MAX;
        for (int f = first; f <= frame; ++f) least = std::min(least, m_history[f][band]);
        return least;
    }

    int m_bands, m_window, m_initFrames;
    std::vector<float> m_smooth, m_noise;
    std::vector<std::vector<float>> m_history;
};

using PowerTable = std::function<float(int frame, int band)>;

struct TableCase {
    const char* name;
    PowerTable power;
};

// The engine's tracker, frame by frame against the reference, on band powers
// that make the floor act: steps of the noise level both ways, bursts of
// "speech" over part of the bands, and powers scattered over many decades.
TEST(SpeechMode, FloorFollowsTheReferenceRule) {
    const TableCase tables[] = {
        {"noise step up and down",
         [](int f, int) { return f < 150   ? 1.0f
                                 : f < 400 ? 10.0f
                                           : 0.01f; }},
        {"bursts over quiet noise",
         [](int f, int k) { return (f / 17) % 2 == 1 && k % 5 < 3 ? 3000.0f : 0.5f + 0.01f * k; }},
        {"scattered decades",
         [](int f, int k) {
             TestRandom n(static_cast<uint32_t>(f * 131 + k));
             n.Next();
             return std::pow(10.0f, 6.0f * n.Uniform());
         }},
    };
    struct Config {
        int rate, frameLen, window;
    } configs[] = {{48000, 480, 30}, {16000, 256, 18}, {8000, 128, 18}, {2000, 512, 1}};
    for (const Config& config : configs) {
        for (const TableCase& table : tables) {
            auto engine = MakeEngine(config.frameLen, 1, config.rate);
            ASSERT_EQ(ansSetMode(engine.get(), ANS_MODE_SPEECH), 0);
            ASSERT_EQ(Inside(engine).minimumFloor().Window(), config.window);
            const int bands = Inside(engine).bandCount();
            ReferenceTracker reference(bands, config.window, Inside(engine).initFrames());
            std::vector<float> power(bands);
            for (int f = 0; f < 600; ++f) {
                for (int k = 0; k < bands; ++k) power[k] = table.power(f, k);
                std::copy(power.begin(), power.end(), Inside(engine).bandPower());
                engine->EstimateSnr();
                engine->EstimateNoisePresence();
                engine->TrackNoise();
                reference.Frame(power.data(), Inside(engine).noiseLikelihood(),
                                Inside(engine).bandNoiseLikelihood());
                for (int k = 0; k < bands; ++k) {
                    ASSERT_EQ(Inside(engine).noisePower()[k], reference.Noise(k))
                        << table.name << ", " << config.rate << " Hz, frame " << f << ", band "
                        << k;
                }
                std::copy(power.begin(), power.end(), Inside(engine).prevBandPower());
                engine->ApplyGainRule();
                ++Inside(engine).frameCount();
            }
        }
    }
}

TEST(SpeechMode, UnknownModesAndNullHandlesChangeNothing) {
    EXPECT_EQ(ansSetMode(nullptr, ANS_MODE_SPEECH), -1);
    EXPECT_EQ(ansSetMode(nullptr, ANS_MODE_DEFAULT), -1);

    const int rate = 16000, n = 160;
    std::vector<float> signal(static_cast<std::size_t>(rate) * 3);
    PinkNoise noise(7);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const bool voiced = (i / 4000) % 2 == 1;
        signal[i] = 0.05f * noise.Next() + (voiced ? 0.3f * std::sin(0.07f * i) : 0.0f);
    }
    for (int start : {ANS_MODE_DEFAULT, ANS_MODE_SPEECH}) {
        auto plain = MakeEngine(n, 1, rate);
        auto probed = MakeEngine(n, 1, rate);
        ASSERT_EQ(ansSetMode(plain.get(), start), 0);
        ASSERT_EQ(ansSetMode(probed.get(), start), 0);
        for (int bad : {-1, 2, 100, INT32_MIN, INT32_MAX}) {
            EXPECT_EQ(ansSetMode(probed.get(), bad), -1) << bad;
        }
        EXPECT_EQ(Inside(probed).mode(), start);
        EXPECT_EQ(RunStream(plain.get(), signal, n, 1), RunStream(probed.get(), signal, n, 1));
    }
}

// Both modes measure the floor's history, so an engine switched to speech
// mode continues exactly as one that ran speech mode all along would from
// the same noise estimate; a switch moves the output level by little from
// one block to the next, and switching back restores the default rule.
TEST(SpeechMode, SwitchingKeepsTheHistoryAndTheLevel) {
    const int rate = 48000, n = 480;
    const std::size_t seconds = 8;
    std::vector<float> signal(rate * seconds);
    PinkNoise noise(3);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Syllables in 0.3 .. 1 s of every 2 s; the switches fall into pauses.
        const double syllable = std::sin(2.0 * kPi * 3.0 * t);
        const bool voiced = std::fmod(t, 2.0) >= 0.3 && std::fmod(t, 2.0) < 1.0 && syllable > 0;
        signal[i] =
            0.05f * noise.Next() +
            (voiced ? static_cast<float>(0.3 * syllable * std::sin(2.0 * kPi * 220.0 * t)) : 0.0f);
    }
    auto speech = MakeEngine(n, 1, rate);
    auto switched = MakeEngine(n, 1, rate);
    ASSERT_EQ(ansSetMode(speech.get(), ANS_MODE_SPEECH), 0);
    const int blocks = static_cast<int>(signal.size()) / n;
    ASSERT_EQ(blocks, 800);
    const int toSpeech = 350, toDefault = 550;  // at 3.5 s and 5.5 s
    std::vector<float> out(signal.size()), ignored(n);
    for (int b = 0; b < blocks; ++b) {
        if (b == toSpeech) {
            ASSERT_EQ(ansSetMode(switched.get(), ANS_MODE_SPEECH), 0);
            for (int k = 0; k < Inside(switched).bandCount(); ++k) {
                ASSERT_EQ(Inside(switched).minimumFloor().Minimum(k),
                          Inside(speech).minimumFloor().Minimum(k));
            }
        }
        if (b == toDefault) {
            ASSERT_EQ(ansSetMode(switched.get(), ANS_MODE_DEFAULT), 0);
        }
        ansProcess(speech.get(), signal.data() + b * n, ignored.data());
        ansProcess(switched.get(), signal.data() + b * n, out.data() + b * n);
        if (b == toDefault) {
            // The flatness rule again: it never leaves the estimate above the
            // smoothed power, which the floor (1.5 x the minimum) would.
            for (int k = 0; k < Inside(switched).bandCount(); ++k) {
                ASSERT_LE(Inside(switched).noisePower()[k],
                          std::max(Inside(switched).smoothPower()[k], 1e-7f));
            }
        }
    }
    ASSERT_TRUE(AllFinite(out));
    for (int at : {toSpeech, toDefault}) {
        double largest = 0.0;
        for (int b = at - 3; b < at + 3; ++b) {
            const double before = Energy(out.data() + (b - 1) * n, n) + 1e-12;
            const double after = Energy(out.data() + b * n, n) + 1e-12;
            largest = std::max(largest, std::fabs(10.0 * std::log10(after / before)));
        }
        EXPECT_LT(largest, 6.0) << "block-to-block level step around the switch at " << at;
    }
}

}  // namespace
