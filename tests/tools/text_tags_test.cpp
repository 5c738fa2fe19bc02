// Text tags reach every output as UTF-8, whatever 8-bit encoding the input
// used, and a file with odd tags never takes a batch down with it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Each test file holds kRate / 2 = 8000 mono frames, the length the batch test expects back.
constexpr int kRate = 16000;

// The title is the same plain ASCII in every file, which lets a test check that converting the
// comment leaves its neighbour alone.
void writeTagged(const std::string& path, int format, const std::string& comment) {
    writeTaggedAudio(path, Audio{kRate, 1, format, whiteNoise(kRate / 2, 1, 0.1f, 5)}, "Take 1",
                     comment);
}

std::string tagOf(const std::string& path, int type) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    const char* text = sf_get_string(file, type);
    const std::string value = text ? text : "<none>";
    sf_close(file);
    return value;
}

// A FLAC whose comment is `ascii` with the byte at `index` replaced: one
// flipped byte is enough to make a tag invalid UTF-8.
std::string flacWithFlippedTag(const std::string& ascii, size_t index, char byte) {
    TempDir dir;
    writeTagged(dir.file("x.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ascii);
    std::string bytes = readFile(dir.file("x.flac"));
    // FLAC stores comments as plain text, so a byte search finds it. The first match is the one
    // changed, so `ascii` must not occur earlier in the file, and `index` must lie inside it.
    const size_t at = bytes.find(ascii);
    if (at == std::string::npos) throw std::runtime_error("comment not found in the FLAC");
    // Replacing a byte in place keeps the stored comment length right, and FLAC's checksums cover
    // the audio, not the tags. "Cafe" with index 3 and 0xe9 becomes "Caf\xe9".
    bytes[at + index] = byte;
    return bytes;
}

// `converted` says whether the tool should report that it took the comment as Latin-1. When it is
// false, expected equals comment.
struct TagCase {
    const char* name;
    std::string comment;   // bytes of the input's comment
    std::string expected;  // bytes of the output's comment
    bool converted;
};

std::ostream& operator<<(std::ostream& out, const TagCase& c) {
    return out << c.name;
}

class Tags : public ::testing::TestWithParam<TagCase> {};

TEST_P(Tags, ReachFlacAsUtf8) {
    const TagCase& c = GetParam();
    TempDir dir;
    writeTagged(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.comment);
    const RunResult run = runTool({dir.file("in.wav"), dir.file("out.flac")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tagOf(dir.file("out.flac"), SF_STR_COMMENT), c.expected);
    EXPECT_EQ(tagOf(dir.file("out.flac"), SF_STR_TITLE), "Take 1");
    if (c.converted)
        EXPECT_THAT(run.err, HasSubstr("not in UTF-8 (comment) taken as Latin-1"));
    else
        EXPECT_THAT(run.err, Not(HasSubstr("Latin-1")));
    // The exact listing also proves that no temporary file stays behind.
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"in.wav", "out.flac"}));
}

// Taken as Latin-1, each byte from 0x80 up becomes two: e9 turns into c3 a9, and b0 into c2 b0.
// One bad sequence converts the whole comment, while ASCII such as "ab" stays as it is. The
// rejected forms are a two-byte "/" (c0 af), the surrogate U+D800, a sequence cut short, U+FFFF,
// and U+110000, just past the end of Unicode.
INSTANTIATE_TEST_SUITE_P(
    Comments, Tags,
    ::testing::Values(TagCase{"Latin1", "Caf\xe9 \xb0", "Caf\xc3\xa9 \xc2\xb0", true},
                      TagCase{"Utf8", "Caf\xc3\xa9", "Caf\xc3\xa9", false},
                      TagCase{"Utf8FourBytes", "\xf0\x9f\x8e\xb5 la", "\xf0\x9f\x8e\xb5 la", false},
                      TagCase{"Overlong", "\xc0\xaf", "\xc3\x80\xc2\xaf", true},
                      TagCase{"Surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80", true},
                      TagCase{"CutSequence", "ab\xe2\x82", "ab\xc3\xa2\xc2\x82", true},
                      TagCase{"NonCharacter", "\xef\xbf\xbf", "\xc3\xaf\xc2\xbf\xc2\xbf", true},
                      TagCase{"AboveUnicode", "\xf4\x90\x80\x80",
                              "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The same conversion with FLAC as the input, where the tag has to be damaged after writing.
TEST(Tags, FlacWithOneFlippedByteInItsComment) {
    TempDir dir;
    writeFile(dir.file("in.flac"), flacWithFlippedTag("Cafe", 3, '\xe9'));
    const RunResult run = runTool({dir.file("in.flac"), dir.file("out.flac")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tagOf(dir.file("out.flac"), SF_STR_COMMENT), "Caf\xc3\xa9");
}

TEST(Tags, BatchWithBadTagsWritesEveryFile) {
    TempDir dir;
    std::vector<std::string> args = {"-j", "3", "-o", dir.file("out")};
    const std::vector<std::string> names = {"a.flac", "b.flac", "c.flac", "d.flac"};
    for (size_t i = 0; i < names.size(); ++i) {
        // Bad and good files alternate, a and c against b and d, so a failure on one would show up
        // beside files that should succeed.
        if (i % 2 == 0)
            writeFile(dir.file(names[i]), flacWithFlippedTag("Cafe", 3, '\xe9'));
        else
            writeTagged(dir.file(names[i]), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "plain");
        args.push_back(dir.file(names[i]));
    }
    const RunResult run = runTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(listDir(dir.file("out")), names);
    // A file that merely exists is not enough: each must hold all 8000 frames.
    for (const auto& name : names)
        EXPECT_EQ(readAudio(dir.file("out/" + name)).frames(), kRate / 2);
}

}  // namespace
