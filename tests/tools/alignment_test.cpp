// The output is as long as the input and sample i of it belongs to sample i
// of the input, whatever the rate, block length and file length.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;

namespace {

struct AlignmentCase {
    int rate;
    const char* frameMs;
    int64_t frames;
    const char* notice;  // expected on stderr, or ""
};

constexpr int64_t kWindow = 100;  // less than any block shift the test can meet

std::ostream& operator<<(std::ostream& out, const AlignmentCase& c) {
    return out << c.rate << " Hz, " << c.frameMs << " ms, " << c.frames << " frames";
}

class Alignment : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(Alignment, ClickTrainKeepsItsPositionsAndLength) {
    const AlignmentCase& c = GetParam();
    TempDir dir;
    Audio in{c.rate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, whiteNoise(c.frames, 2, 1e-4f, 7)};
    std::vector<int64_t> clicks;
    for (int64_t at = 20; at < c.frames; at += 997) clicks.push_back(at);
    if (c.frames - 3 - clicks.back() < 2 * kWindow) clicks.pop_back();
    clicks.push_back(c.frames - 3);  // inside the last, partial block
    for (int64_t at : clicks) in.samples[at * 2] = in.samples[at * 2 + 1] = 0.9f;
    writeAudio(dir.file("clicks.wav"), in);

    const RunResult run =
        runTool({"--frame-ms", c.frameMs, dir.file("clicks.wav"), dir.file("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    if (*c.notice) {
        EXPECT_THAT(run.err, HasSubstr(c.notice));
    }

    const Audio out = readAudio(dir.file("out.wav"));
    ASSERT_EQ(out.frames(), c.frames);
    ASSERT_EQ(out.channels, 2);
    for (int64_t at : clicks) {
        int64_t peak = std::max<int64_t>(0, at - kWindow);
        for (int64_t i = peak; i < std::min(c.frames, at + kWindow); ++i)
            if (std::fabs(out.at(i, 1)) > std::fabs(out.at(peak, 1))) peak = i;
        EXPECT_EQ(peak, at) << "click moved";
        // Clicks are not stationary noise, but the engine may still hold
        // them down to the depth (-20 dB of 0.9); the background is far lower.
        EXPECT_GT(std::fabs(out.at(at, 0)), 0.05f) << "click at " << at << " lost";
    }
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndBlocks, Alignment,
    ::testing::Values(AlignmentCase{16000, "10", 16077, ""}, AlignmentCase{48000, "10", 24013, ""},
                      AlignmentCase{44100, "7.3", 30011, ""},  // 322-sample blocks
                      AlignmentCase{8000, "40", 9001, "using 128 samples"},
                      AlignmentCase{22050, "10", 50, ""}));  // shorter than one block

}  // namespace
