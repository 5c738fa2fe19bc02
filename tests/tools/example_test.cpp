// examples/denoise-wav.c, the complete C program on the library, writes
// what ans-denoise writes for the same file, and the README's C snippet is
// an excerpt of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;

namespace {

// Checks a small example program against the command-line tool and against the README. The
// parameterized test feeds one generated file to both programs at the same depth and compares the
// decoded outputs sample by sample. Two plain tests cover the example's exit statuses and check
// that the README's first C block follows the program's source, line by line and in order.
struct ExampleCase {
    int rate;
    int channels;
    int64_t frames;
};

std::ostream& operator<<(std::ostream& out, const ExampleCase& c) {
    return out << c.rate << " Hz, " << c.channels << " ch, " << c.frames << " frames";
}

class Example : public ::testing::TestWithParam<ExampleCase> {};

// Block lengths 480, 221 (22050 Hz rounds 220.5 up), 80 with a length of
// whole blocks, and the 512-sample cap at 96 kHz.
INSTANTIATE_TEST_SUITE_P(Files, Example,
                         ::testing::Values(ExampleCase{48000, 2, 48000 + 123},
                                           ExampleCase{22050, 1, 22050 + 7},
                                           ExampleCase{8000, 3, 80 * 50},
                                           ExampleCase{96000, 1, 30000}));

TEST_P(Example, WritesTheToolsOutputBitForBit) {
    const ExampleCase& c = GetParam();
    TempDir dir;
    // Float samples in and out leave no rounding to integers that could hide a small difference
    // between the two programs.
    Audio in{c.rate, c.channels, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
             whiteNoise(c.frames, c.channels, 0.01f, 11)};
    addVoice(in.samples, c.channels, 0, c.rate, 0.2f, c.frames / 4, c.frames);
    writeAudio(dir.file("in.wav"), in);

    // The command goes through a shell, hence the single quotes round the file paths; the
    // program's own path is inserted bare. The -25 must equal the depth given to the tool below.
    const std::string command = std::string(ANS_EXAMPLE_PATH) + " '" + dir.file("in.wav") + "' '" +
                                dir.file("example.wav") + "' -25";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const RunResult tool = runTool({"-q", "-d", "-25", dir.file("in.wav"), dir.file("tool.wav")});
    ASSERT_EQ(tool.status, 0) << tool.err;

    const Audio example = readAudio(dir.file("example.wav"));
    const Audio expected = readAudio(dir.file("tool.wav"));
    EXPECT_EQ(example.format, in.format);
    EXPECT_EQ(example.channels, c.channels);
    ASSERT_EQ(example.frames(), c.frames);
    // Has to hold before the loop, which indexes both vectors with the one counter.
    ASSERT_EQ(example.samples.size(), expected.samples.size());
    for (std::size_t i = 0; i < example.samples.size(); ++i)
        ASSERT_EQ(example.samples[i], expected.samples[i]) << "sample " << i;
}

TEST(Example, RefusesAWrongCommandLineAndAMissingFile) {
    TempDir dir;
    const std::string example = ANS_EXAMPLE_PATH;
    // std::system returns a wait status, not the exit code, so WEXITSTATUS extracts it. The
    // redirection keeps the expected complaints out of the test log.
    EXPECT_EQ(WEXITSTATUS(std::system((example + " 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((example + " '" + dir.file("none.wav") + "' '" +
                                       dir.file("out.wav") + "' 2>/dev/null")
                                          .c_str())),
              1);
    EXPECT_FALSE(exists(dir.file("out.wav")));
}

// Splits at newlines and drops them. A last line without a newline is still returned, and empty
// text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

TEST(Example, TheReadmeSnippetIsAnExcerptOfIt) {
    const std::vector<std::string> source =
        lines(readFile(std::string(ANS_SOURCE_DIR) + "/examples/denoise-wav.c"));
    const std::vector<std::string> readme =
        lines(readFile(std::string(ANS_SOURCE_DIR) + "/README.md"));
    std::vector<std::string> snippet;
    bool inside = false;
    for (const std::string& line : readme) {
        if (!inside && line == "```c") {
            inside = true;
        } else if (inside && line == "```") {
            break;
        } else if (inside && line.find("/* ... */") == std::string::npos) {
            snippet.push_back(line);
        }
    }
    // Without this, a README whose block was missing or renamed would give an empty snippet, and
    // the loop below would pass without comparing anything.
    ASSERT_GT(snippet.size(), 5u) << "no C snippet in the README";
    // Every line of the snippet is a line of the program, in the same order.
    std::size_t at = 0;
    // The position in the source only moves forward: a snippet of lines A, C matches a source of
    // A, B, C, but C, A does not. Whitespace counts, so indentation must agree too.
    for (const std::string& line : snippet) {
        while (at < source.size() && source[at] != line) ++at;
        ASSERT_LT(at, source.size())
            << "README line not in examples/denoise-wav.c (in order): " << line;
        // Steps past the matched line, so a line that occurs twice in the snippet needs two
        // occurrences in the source.
        ++at;
    }
}

}  // namespace
