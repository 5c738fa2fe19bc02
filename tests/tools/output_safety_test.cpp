// The output is written through the descriptor of its own exclusive create,
// beside the final name, whatever the caller left open or closed and
// whoever else writes the directory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 16000;

Audio noise(int64_t frames) {
    return Audio{kRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, whiteNoise(frames, 1, 0.1f, 9)};
}

// Closed standard descriptors are not handed out to files: the notice on
// the Latin-1 tag, printed once the output is open, goes nowhere instead of
// into the output.
TEST(OutputSafety, ClosedStandardDescriptors) {
    for (const std::vector<int>& closed :
         {std::vector<int>{2}, std::vector<int>{0, 2}, std::vector<int>{0, 1, 2}}) {
        TempDir dir;
        writeTaggedAudio(dir.file("in.wav"), noise(kRate), "Take 1", "Caf\xe9");
        BackgroundTool tool({dir.file("in.wav"), dir.file("out.wav")}, dir.file("err"), closed);
        EXPECT_EQ(tool.wait(), 0);
        EXPECT_EQ(readAudio(dir.file("out.wav")).frames(), kRate);
        EXPECT_THAT(readFile(dir.file("out.wav")), Not(HasSubstr("ans-denoise")));
    }
}

TEST(OutputSafety, OutputNameOfMaximalLength) {
    TempDir dir;
    writeAudio(dir.file("in.wav"), noise(kRate / 4));
    const std::string name = std::string(250, 'n') + ".wav";  // 254 of the 255 allowed
    const RunResult run = runTool({dir.file("in.wav"), dir.file(name)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readAudio(dir.file(name)).frames(), kRate / 4);
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"in.wav", name}));
}

// While the input stalls, someone swaps a symlink in for the temporary
// file. The tool never follows it: the victim is untouched and nothing
// lands under the output's name.
TEST(OutputSafety, TemporaryFileSwappedForSymlink) {
    TempDir dir;
    writeFile(dir.file("victim"), "precious");
    writeAudio(dir.file("whole.wav"), noise(2 * kRate));
    const std::string bytes = readFile(dir.file("whole.wav"));
    unlink(dir.file("whole.wav").c_str());
    const std::string fifo = dir.file("in.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    BackgroundTool tool({fifo, dir.file("out.wav")}, dir.path() + ".err");
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size() / 2), static_cast<ssize_t>(bytes.size() / 2));
    std::string temporary;
    for (int i = 0; i < 500 && temporary.empty(); ++i) {
        for (const auto& name : listDir(dir.path()))
            if (name[0] == '.') temporary = name;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(temporary.empty()) << "no temporary output";
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(rename(dir.file("link").c_str(), dir.file(temporary).c_str()), 0);
    const size_t rest = bytes.size() - bytes.size() / 2;
    EXPECT_EQ(write(fd, bytes.data() + bytes.size() / 2, rest), static_cast<ssize_t>(rest));
    close(fd);
    const std::string err = dir.path() + ".err";
    EXPECT_EQ(tool.wait(), 1);
    EXPECT_THAT(readFile(err), HasSubstr("was replaced while being written"));
    unlink(err.c_str());
    EXPECT_EQ(readFile(dir.file("victim")), "precious");
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"in.wav", "victim"}));
}

}  // namespace
