// An interrupt always wins: exit 130 and nothing committed, wherever the
// run is when it comes, including a FIFO input that stalls or never opens.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;

namespace {

using namespace std::chrono_literals;

// A WAV of two seconds, as bytes.
std::string wavBytes() {
    TempDir dir;
    writeAudio(dir.file("x.wav"),
               Audio{16000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, whiteNoise(32000, 1, 0.1f, 6)});
    return readFile(dir.file("x.wav"));
}

void writeAll(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) return;  // the tool has gone: a broken pipe
        at += static_cast<size_t>(n);
    }
}

// Waits until a file whose name starts with `prefix` appears in `dir`.
bool appears(const std::string& dir, const std::string& prefix) {
    for (int i = 0; i < 500; ++i) {
        for (const auto& name : listDir(dir))
            if (name.rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The input stalls halfway; the interrupt comes while the tool waits, and
// only then does the rest of the input arrive.
TEST(Interrupt, DuringStalledFifoInput) {
    const std::string bytes = wavBytes();
    struct Stall {
        size_t at;  // bytes written before the stall
        int number;
    };
    for (const Stall stall : {Stall{44, SIGINT}, Stall{bytes.size() / 2, SIGINT},
                              Stall{bytes.size() / 2 + 1, SIGTERM}}) {
        SCOPED_TRACE(std::to_string(stall.at) + " bytes before the stall");
        TempDir dir;
        const std::string fifo = dir.file("in.wav"), err = dir.path() + ".err";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        BackgroundTool tool({fifo, dir.file("out.wav")}, err);
        const int fd = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        writeAll(fd, bytes.substr(0, stall.at));
        ASSERT_TRUE(appears(dir.path(), ".")) << "no temporary output";
        std::this_thread::sleep_for(100ms);  // the tool is waiting for input
        tool.signal(stall.number);
        std::this_thread::sleep_for(100ms);
        writeAll(fd, bytes.substr(stall.at));
        close(fd);
        EXPECT_EQ(tool.wait(), 130) << readFile(err);
        EXPECT_THAT(readFile(err), HasSubstr("interrupted"));
        EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"in.wav"});
        unlink(err.c_str());
    }
}

// Nobody ever opens the FIFO for writing: the tool waits in open(2).
TEST(Interrupt, DuringFifoOpen) {
    TempDir dir;
    const std::string fifo = dir.file("in.wav"), err = dir.path() + ".err";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    BackgroundTool tool({"-q", fifo, dir.file("out.wav")}, err);
    std::this_thread::sleep_for(200ms);
    tool.signal(SIGINT);
    EXPECT_EQ(tool.wait(), 130) << readFile(err);
    EXPECT_THAT(readFile(err), HasSubstr("interrupted"));
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"in.wav"});
    unlink(err.c_str());
}

// libsndfile's open never returns (a preloaded sf_open_fd, as on the
// hostile headers it loops on): an interrupt still ends the run, in single-
// file mode and in a batch, which opens every input first for its length.
TEST(Interrupt, DuringAnOpenThatNeverReturns) {
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "single file");
        TempDir dir;
        writeFile(dir.file("in.wav"), wavBytes());
        const std::string err = dir.path() + ".err";
        setenv("LD_PRELOAD", ANS_STALL_SHIM_PATH, 1);
        setenv("ANS_TEST_STALL_OPEN", "1", 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        BackgroundTool tool(
            batch ? std::vector<std::string>{"-o", dir.file("out"), dir.file("in.wav")}
                  : std::vector<std::string>{dir.file("in.wav"), dir.file("out.wav")},
            err);
        unsetenv("LD_PRELOAD");
        unsetenv("ANS_TEST_STALL_OPEN");
        unsetenv("ASAN_OPTIONS");
        std::this_thread::sleep_for(300ms);
        tool.signal(SIGINT);
        EXPECT_EQ(tool.wait(), 130) << readFile(err);
        EXPECT_THAT(readFile(err), HasSubstr("in.wav: interrupted"));
        EXPECT_FALSE(exists(dir.file("out.wav")));
        unlink(err.c_str());
    }
}

// SIGTERM to a batch alone (not to its process group) stops the file
// processes too, even one stalled on its input.
TEST(Interrupt, BatchStopsItsFileProcesses) {
    TempDir dir;
    const std::string fifo = dir.file("in.wav"), err = dir.path() + ".err";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    BackgroundTool batch({"-o", dir.file("out"), fifo}, err);
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string bytes = wavBytes();
    writeAll(fd, bytes.substr(0, bytes.size() / 2));
    ASSERT_TRUE(appears(dir.file("out"), ".")) << "no temporary output";
    batch.signal(SIGTERM);
    EXPECT_EQ(batch.wait(), 130) << readFile(err);  // the FIFO is still open here
    close(fd);
    EXPECT_THAT(readFile(err), HasSubstr("in.wav: interrupted"));
    EXPECT_EQ(listDir(dir.file("out")), std::vector<std::string>{});
    unlink(err.c_str());
}

}  // namespace
