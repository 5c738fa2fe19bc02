// The tool actually removes stationary noise and keeps what stands above it.
#include <gtest/gtest.h>

#include <string>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;

namespace {

class NoiseReduction : public ::testing::TestWithParam<int> {};

TEST_P(NoiseReduction, StationaryNoiseComesDownAtLeast20DbAtDepth30) {
    const int rate = GetParam();
    const int64_t frames = 4 * rate;
    TempDir dir;
    Audio in{rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, whiteNoise(frames, 1, 0.003f, 11)};
    addVoice(in.samples, 1, 0, rate, 0.3f, rate, 2 * rate);
    writeAudio(dir.file("noisy.wav"), in);

    const RunResult run = runTool({"-d", "-30", dir.file("noisy.wav"), dir.file("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Audio out = readAudio(dir.file("out.wav"));
    ASSERT_EQ(out.frames(), frames);

    const int64_t quietFrom = 5 * rate / 2, quietTo = 4 * rate;  // noise only, well after the voice
    const double noiseIn = levelDb(in, 0, quietFrom, quietTo);
    const double noiseOut = levelDb(out, 0, quietFrom, quietTo);
    EXPECT_LT(noiseOut, noiseIn - 20.0);
    // The voice stands out of the remaining noise far more than before.
    const double voiceIn = levelDb(in, 0, rate, 2 * rate),
                 voiceOut = levelDb(out, 0, rate, 2 * rate);
    EXPECT_GT(voiceOut - noiseOut, voiceIn - noiseIn + 10.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, NoiseReduction, ::testing::Values(16000, 48000));

struct DepthEnd {
    const char* depth;
    double leastDb, mostDb;  // noise reduction in the pauses
};

class DepthRangeEnds : public ::testing::TestWithParam<DepthEnd> {};

// Both ends of -90 .. -3 dB are depths the tool takes (the range is closed)
// and passes on unchanged: steady noise comes down by about that much.
TEST_P(DepthRangeEnds, AreAcceptedAndApplied) {
    const DepthEnd& c = GetParam();
    const int rate = 16000;
    TempDir dir;
    Audio in{rate, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, whiteNoise(3 * rate, 1, 0.01f, 5)};
    writeAudio(dir.file("noise.wav"), in);

    const RunResult run =
        runTool({"-q", "-d", c.depth, dir.file("noise.wav"), dir.file("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Audio out = readAudio(dir.file("out.wav"));
    const double reduction =
        levelDb(in, 0, 2 * rate, 3 * rate) - levelDb(out, 0, 2 * rate, 3 * rate);
    EXPECT_GT(reduction, c.leastDb);
    EXPECT_LT(reduction, c.mostDb);
}

INSTANTIATE_TEST_SUITE_P(Ends, DepthRangeEnds,
                         ::testing::Values(DepthEnd{"-90", 80.0, 100.0}, DepthEnd{"-3", 2.0, 4.0}),
                         [](const auto& info) { return std::string(info.param.depth + 1) + "dB"; });

}  // namespace
