// The tool actually removes stationary noise and keeps what stands above it.
#include <gtest/gtest.h>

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

}  // namespace
