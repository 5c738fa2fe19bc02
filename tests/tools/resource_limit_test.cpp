// Resource limits of the user's shell: a file-size limit (ulimit -f) makes
// a write fail like any other, with the file and the limit named and
// nothing left behind, in single-file and batch mode; a process limit
// (ulimit -u) makes a batch wait for a running child and try again, and
// fails a file only when no child is running. Root ignores ulimit -u, so
// that limit is emulated by a preloaded posix_spawn (spawn_refusal_shim.c).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Two seconds of 48 kHz mono noise as 16-bit WAV: 192 kB of output.
void writeInput(const std::string& path) {
    Audio audio;
    audio.rate = 48000;
    audio.channels = 1;
    audio.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    audio.samples = whiteNoise(96000, 1, 0.1f, 26);
    writeAudio(path, audio);
}

// The file-size limit of this process and its children while in scope.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        const struct rlimit limit = {bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit saved_ = {};
};

// An environment variable while in scope.
class Variable {
  public:
    Variable(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    ~Variable() { unsetenv(name_); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

  private:
    const char* name_;
};

const std::string kLimitMessage =
    "cannot write: File too large: the file-size limit (ulimit -f) is 65536 bytes";

TEST(ResourceLimits, FileSizeLimitIsAWriteErrorNamingTheFileAndTheLimit) {
    TempDir dir;
    writeInput(dir.file("in.wav"));
    RunResult run;
    {
        const FileSizeLimit limit(65536);
        run = runTool({"-q", dir.file("in.wav"), dir.file("out.wav")});
    }
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr(dir.file("out.wav") + ": " + kLimitMessage));
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"in.wav"}) << "temporary file left";
}

TEST(ResourceLimits, FileSizeLimitInABatchIsAWriteFailureOfEachFile) {
    TempDir dir;
    writeInput(dir.file("a.wav"));
    writeInput(dir.file("b.wav"));
    RunResult run;
    {
        const FileSizeLimit limit(65536);
        run =
            runTool({"-q", "-j", "2", "-o", dir.file("out"), dir.file("a.wav"), dir.file("b.wav")});
    }
    EXPECT_EQ(run.status, 1) << run.err;
    for (const char* name : {"a.wav", "b.wav"})
        EXPECT_THAT(run.err, HasSubstr(dir.file("out/") + name + ": " + kLimitMessage));
    EXPECT_THAT(run.err, Not(HasSubstr("crashed")));
    EXPECT_TRUE(listDir(dir.file("out")).empty()) << "temporary file left";
}

// Child starts refused while `children` are running, for 9 files at -j 4.
RunResult batchWithChildLimit(const TempDir& dir, int children) {
    std::vector<std::string> args = {"-q", "-j", "4", "-o", dir.file("out")};
    for (int i = 0; i < 9; ++i) {
        const std::string input = dir.file("in" + std::to_string(i) + ".wav");
        if (!exists(input)) writeInput(input);
        args.push_back(input);
    }
    const Variable preload("LD_PRELOAD", ANS_SPAWN_SHIM_PATH);
    const Variable limit("ANS_TEST_MAX_CHILDREN", std::to_string(children));
    const Variable asan("ASAN_OPTIONS", "verify_asan_link_order=0");
    return runTool(args);
}

TEST(ResourceLimits, RefusedChildStartsWaitForARunningChild) {
    TempDir dir;
    for (int children : {1, 2, 3}) {
        SCOPED_TRACE(children);
        const RunResult run = batchWithChildLimit(dir, children);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(listDir(dir.file("out")).size(), 9u);
    }
}

TEST(ResourceLimits, RefusedChildStartsWithNoneRunningFailTheFiles) {
    TempDir dir;
    const RunResult run = batchWithChildLimit(dir, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err,
                HasSubstr(dir.file("in8.wav") + ": cannot start: " + std::strerror(EAGAIN)));
    EXPECT_TRUE(!exists(dir.file("out")) || listDir(dir.file("out")).empty());
}

}  // namespace
