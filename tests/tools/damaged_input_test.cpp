// Damaged files end in a clear error, and in an output of what could be read
// only when asked for; never in a crash, a hang or a half-written output.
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
    for (float s : whiteNoise(static_cast<int64_t>(size), 1, 0.5f, 8))
        bytes.push_back(static_cast<char>(s * 255));
    return bytes;
}

constexpr int64_t kNoOutput = -1;    // refused even with --partial
constexpr int64_t kSomeFrames = -2;  // --partial keeps some frames, at most the original

struct DamagedCase {
    const char* name;
    std::string bytes;
    const char* message;
    int64_t partialFrames;  // the output's length with --partial, or one of the above
};

std::ostream& operator<<(std::ostream& out, const DamagedCase& c) {
    return out << c.name;
}

class DamagedInput : public ::testing::TestWithParam<DamagedCase> {
  protected:
    // Runs the tool with `option` on the damaged file; it must fail cleanly.
    RunResult runWith(const std::string& option) {
        writeFile(dir.file("in.wav"), GetParam().bytes);
        const RunResult run = runTool({option, dir.file("in.wav"), dir.file("out.wav")});
        EXPECT_LT(run.status, 128) << "killed by a signal\n" << run.err;
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr(GetParam().message));
        return run;
    }
    TempDir dir;
};

// Without --partial: exit 1, the message even under -q, nothing written.
TEST_P(DamagedInput, FailsAndWritesNothing) {
    runWith("-q");
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"in.wav"});
}

// With --partial: still exit 1, and the output holds what could be read.
TEST_P(DamagedInput, PartialKeepsWhatCouldBeRead) {
    const DamagedCase& c = GetParam();
    const RunResult run = runWith("--partial");
    if (c.partialFrames == kNoOutput) {
        EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"in.wav"});
        return;
    }
    EXPECT_THAT(run.err, HasSubstr("out.wav holds those frames"));
    const Audio out = readAudio(dir.file("out.wav"));
    if (c.partialFrames >= 0)
        EXPECT_EQ(out.frames(), c.partialFrames);
    else
        EXPECT_LE(out.frames(), kRate);
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"in.wav", "out.wav"}));
}

const std::string kWav = encoded(SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate);
const std::string kFlac = encoded(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate);

// Two bytes flipped in the middle of the FLAC's audio.
std::string flippedFlac() {
    std::string bytes = kFlac;
    bytes[bytes.size() / 2] ^= 0x5A;
    bytes[bytes.size() / 2 + 1] ^= 0xA5;
    return bytes;
}

// A LIST chunk of type `type` before the audio whose entry (of a type
// libsndfile skips) claims `size` bytes, 2 GiB or more: libsndfile's open
// loops for ever on it, whether its count of the LIST's bytes wraps or not.
// libsndfile takes a LIST type other than INFO or adtl for an entry, whose
// size is then the next four bytes (the entry's type in the file).
std::string withImpossibleListEntry(const std::string& type, const std::string& entry,
                                    uint32_t size) {
    const auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const std::string list = "LIST" + le32(16) + type + entry + le32(size) + "abcd";
    std::string bytes = kWav.substr(0, 36) + list + kWav.substr(36);
    return bytes.replace(4, 4, le32(static_cast<uint32_t>(bytes.size() - 8)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedInput,
    ::testing::Values(
        DamagedCase{"Empty", "", "is empty", kNoOutput},
        DamagedCase{"RandomBytes", randomBytes(4096), "cannot read audio", kNoOutput},
        DamagedCase{"HeaderOnly", kWav.substr(0, 44),
                    "32000 bytes of audio the header announces are missing", 0},
        // The header promises a second; a third of it (and half a sample) is there.
        DamagedCase{"TruncatedWav", kWav.substr(0, 44 + 2 * 5000 + 1), "cut short", 5000},
        DamagedCase{"WavHeaderThenNoise", kWav.substr(0, 44) + randomBytes(3000), "cut short",
                    1500},
        DamagedCase{"TruncatedFlac", kFlac.substr(0, kFlac.size() * 6 / 10),
                    "the header announces 16000 frames but only", kSomeFrames},
        DamagedCase{"FlippedBytesFlac", flippedFlac(), "in.wav: ", kSomeFrames},
        DamagedCase{"ListEntryWrappingTheCount",
                    withImpossibleListEntry("INFO", "IXYZ", 0xFFFFFFF7),
                    "damaged header (a LIST chunk entry", kNoOutput},
        DamagedCase{"ListEntryOfMinusThirteen", withImpossibleListEntry("INFO", "IXYZ", 0xFFFFFFF3),
                    "damaged header (a LIST chunk entry", kNoOutput},
        DamagedCase{"ListOfUnknownType",
                    withImpossibleListEntry("\xff\xff\xff\xff", "\xf8\xff\xff\xff", 16),
                    "damaged header (a LIST chunk entry", kNoOutput}),
    [](const auto& info) { return std::string(info.param.name); });

// The data size of a WAV header, as a streaming writer may leave it.
std::string withDataSize(uint32_t size) {
    std::string bytes = kWav;
    for (int k = 0; k < 4; ++k) bytes[40 + k] = static_cast<char>(size >> (8 * k));
    return bytes;
}

// Read from a pipe, the file's length is unknown: a genuine size that the
// stream falls short of is a failure; a placeholder size announces nothing.
TEST(DamagedInput, ThroughAPipe) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    for (const Case& c : {Case{"complete", kWav, 0}, Case{"cut short", kWav.substr(0, 20000), 1},
                          Case{"size 0xFFFFFFFF", withDataSize(0xFFFFFFFF), 0},
                          Case{"size 0x7FFFFFFF", withDataSize(0x7FFFFFFF), 0},
                          Case{"flac cut short", kFlac.substr(0, kFlac.size() * 6 / 10), 1}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const RunResult run = runTool({"-q", "/dev/stdin", dir.file("out.wav")}, c.bytes);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(exists(dir.file("out.wav")), c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(readAudio(dir.file("out.wav")).frames(), kRate);
        }
    }
}

}  // namespace
