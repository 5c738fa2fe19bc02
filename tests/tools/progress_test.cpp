// The progress bar is for people at a terminal; pipes and --quiet get none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The length is part of the name, so inputs of different lengths can share a directory. The low
// rate keeps even the 8 s file small.
std::string makeInput(const TempDir& dir, int seconds) {
    const std::string path = dir.file("in" + std::to_string(seconds) + ".wav");
    writeAudio(path, Audio{8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                           whiteNoise(8000 * seconds, 1, 0.1f, 2)});
    return path;
}

TEST(Progress, BarOnTerminalForLongFilesThenSummary) {
    TempDir dir;
    // 8 s is long enough for a bar and the 2 s of the next test is not; the exact threshold
    // between them is not pinned down.
    const RunResult run = runToolOnTerminal({makeInput(dir, 8), dir.file("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("real time  "));
    EXPECT_THAT(run.err, HasSubstr(" left"));
    EXPECT_THAT(run.err, HasSubstr("%"));
    EXPECT_THAT(run.err, HasSubstr("\r\033[K"));  // the bar is cleared before the summary
    // No -d is given, so this also fixes the default depth; 80 samples at 8000 Hz are the 10 ms
    // shown.
    EXPECT_THAT(run.err, HasSubstr("8.00 s, 1 ch, 8000 Hz, frame 80 (10 ms), depth -20 dB"));
}

TEST(Progress, NoBarForShortFiles) {
    TempDir dir;
    const RunResult run = runToolOnTerminal({makeInput(dir, 2), dir.file("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    // A percent sign stands for the bar here, so the summary line itself must never contain one.
    EXPECT_THAT(run.err, Not(HasSubstr("%")));
    EXPECT_THAT(run.err, HasSubstr("2.00 s"));
}

TEST(Progress, PipeGetsOnlyTheSummaryLine) {
    TempDir dir;
    const RunResult run = runTool({makeInput(dir, 8), dir.file("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Exactly one newline and no carriage return means that the summary is all a pipe receives.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("\r")));
    EXPECT_THAT(run.err, HasSubstr("real time, level in "));
    EXPECT_THAT(run.err, HasSubstr(" dBFS, out "));
}

// A float input with NaN and infinite samples: the levels are those of the
// finite samples, not "nan dBFS".
TEST(Summary, LevelsOfTheFiniteSamples) {
    TempDir dir;
    Audio in{8000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::vector<float>(8000, 0.5f)};
    // 80 samples become NaN, and index 7 is not among them, so 81 are not finite. The rest, at
    // 0.5, give -6.02 dB. They must be left out of the count too: taken as zeros in a mean power
    // they would pull the level to -6.06, printed as -6.1.
    for (size_t i = 0; i < in.samples.size(); i += 100) in.samples[i] = NAN;
    in.samples[7] = INFINITY;
    writeAudio(dir.file("in.wav"), in);
    const RunResult run = runTool({dir.file("in.wav"), dir.file("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("level in -6.0 dBFS, out "));
    EXPECT_THAT(run.err, Not(HasSubstr("nan")));
}

TEST(Progress, QuietPrintsNothing) {
    TempDir dir;
    const std::string input = makeInput(dir, 8);
    EXPECT_EQ(runToolOnTerminal({"-q", input, dir.file("a.wav")}).err, "");
    EXPECT_EQ(runTool({"--quiet", input, dir.file("b.wav")}).err, "");
    // The exit statuses aren't checked above, so the two files show that the silent runs did their
    // work.
    EXPECT_TRUE(exists(dir.file("a.wav")) && exists(dir.file("b.wav")));
}

TEST(Help, DocumentsStreamingDelayAndExitsZero) {
    const RunResult help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    // Looks at standard output, not standard error, for text the user asked for.
    EXPECT_THAT(help.out, HasSubstr("keeps the engine's delay of one block"));
    const RunResult version = runTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, HasSubstr("ans-denoise "));
}

}  // namespace
