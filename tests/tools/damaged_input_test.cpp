// Damaged files end in a clear error or in an output of what could be read;
// never in a crash, a hang or a half-written output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;

namespace {

constexpr int kRate = 16000;

std::string encoded(int format, int64_t frames) {
    TempDir dir;
    writeAudio(dir.file("x"), Audio{kRate, 1, format, whiteNoise(frames, 1, 0.1f, 4)});
    return readFile(dir.file("x"));
}

std::string randomBytes(size_t size) {
    std::string bytes;
    for (float s : whiteNoise(static_cast<int64_t>(size), 1, 0.5f, 8)) bytes.push_back(static_cast<char>(s * 255));
    return bytes;
}

struct DamagedCase {
    const char* name;
    std::string bytes;
    int status;              // 0: processes what is there, 1: refuses
    int64_t frames;          // output length when processed, -1 for "at most the original"
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const DamagedCase& c) { return out << c.name; }

class DamagedInput : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedInput, ErrorOrWhatIsThere) {
    const DamagedCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("in.wav"), c.bytes);
    const RunResult run = runTool({dir.file("in.wav"), dir.file("out.wav")});
    ASSERT_LT(run.status, 128) << "killed by a signal\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    if (c.status == 1) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"in.wav"});
        return;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const Audio out = readAudio(dir.file("out.wav"));
    if (c.frames >= 0) EXPECT_EQ(out.frames(), c.frames);
    else EXPECT_LE(out.frames(), kRate);
}

const std::string kWav = encoded(SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate);
const std::string kFlac = encoded(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate);

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedInput,
    ::testing::Values(
        DamagedCase{"Empty", "", 1, 0, "is empty"},
        DamagedCase{"RandomBytes", randomBytes(4096), 1, 0, "cannot read audio"},
        DamagedCase{"HeaderOnly", kWav.substr(0, 44), 0, 0, "->"},
        // The header promises a second; a third of it (and half a sample) is there.
        DamagedCase{"TruncatedWav", kWav.substr(0, 44 + 2 * 5000 + 1), 0, 5000, "->"},
        DamagedCase{"WavHeaderThenNoise", kWav.substr(0, 44) + randomBytes(3000), 0, 1500, "->"},
        DamagedCase{"TruncatedFlac", kFlac.substr(0, kFlac.size() / 2), 0, -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
