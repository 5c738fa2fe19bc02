// --frame-ms is rounded to whole samples and capped at the longest block the
// rate allows, with a notice only when capped; the summary tells the block
// actually used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct BlockCase {
    int rate;
    const char* frameMs;
    const char* used;    // the summary's block, as printed
    const char* notice;  // the capping notice, or "" when none is due
};

std::ostream& operator<<(std::ostream& out, const BlockCase& c) {
    return out << c.rate << " Hz, " << c.frameMs << " ms";
}

class BlockLength : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockLength, SummaryTellsTheBlockUsed) {
    const BlockCase& c = GetParam();
    TempDir dir;
    writeAudio(dir.file("in.wav"), Audio{c.rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                         whiteNoise(c.rate / 5, 2, 0.01f, 3)});
    const RunResult run =
        runTool({"-d", "-30", "--frame-ms", c.frameMs, dir.file("in.wav"), dir.file("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(std::string(", frame ") + c.used + ", depth -30 dB"));
    if (*c.notice)
        EXPECT_THAT(run.err, HasSubstr(c.notice));
    else
        EXPECT_THAT(run.err, Not(HasSubstr("longer than")));
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndLengths, BlockLength,
    ::testing::Values(BlockCase{16000, "16", "256 (16 ms)", ""},  // the longest at 16 kHz
                      BlockCase{8000, "16", "128 (16 ms)", ""},   // the longest at 8 kHz
                      BlockCase{44100, "7.3", "322 (7.3 ms)", ""},
                      BlockCase{16000, "20", "256 (16 ms)", "using 256 samples (16 ms)"},
                      BlockCase{44100, "20", "512 (11.6 ms)", "using 512 samples (11.6 ms)"},
                      BlockCase{48000, "20", "512 (10.7 ms)",
                                "frame 20 ms is longer than the 512 samples allowed at 48000 Hz"}));

}  // namespace
