// Batch mode and worker threads change where and how fast, never what.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;

namespace {

struct Input {
    const char* name;
    int format;
    int channels;
    int rate;
};

// The order matters: makeInputs returns the paths in it, and the folder test picks files by index.
// Container, sample format, channel count and rate vary, so that one batch mixes unlike files.
const Input kInputs[] = {
    {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 16000},
    {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 44100},
    {"six.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6, 48000},
    {"narrow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000},
};

std::vector<std::string> makeInputs(const TempDir& dir) {
    std::vector<std::string> paths;
    uint32_t seed = 1;
    for (const Input& input : kInputs) {
        Audio audio{input.rate, input.channels, input.format,
                    whiteNoise(input.rate / 3, input.channels, 0.05f, seed++)};
        // The tone goes only into channel 0, so in the files with several channels that one
        // differs from the rest by more than its noise.
        addTone(audio.samples, input.channels, 0, 500.0, input.rate, 0.2f, 0, input.rate / 3);
        paths.push_back(dir.file(input.name));
        writeAudio(paths.back(), audio);
    }
    return paths;
}

TEST(Batch, WritesTheSameFilesAsOneByOne) {
    TempDir dir;
    const std::vector<std::string> inputs = makeInputs(dir);
    // The single runs below must use the same -d value, so that the two sides differ only in how
    // the files are run.
    std::vector<std::string> args = {"-d", "-25", "-j", "3", "-o", dir.file("batch")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult batch = runTool(args);
    ASSERT_EQ(batch.status, 0) << batch.err;

    for (const Input& input : kInputs) {
        const std::string single = dir.file(std::string("single-") + input.name);
        const RunResult run = runTool({"-d", "-25", dir.file(input.name), single});
        ASSERT_EQ(run.status, 0) << run.err;
        const Audio expected = readAudio(single);
        // Both results are read back as floats and compared for exact equality, with no tolerance,
        // because a file's output must not depend on the files beside it.
        const Audio got = readAudio(dir.file("batch/") + input.name);
        EXPECT_EQ(got.format, expected.format) << input.name;
        EXPECT_EQ(got.samples, expected.samples) << input.name;
        EXPECT_THAT(batch.err,
                    HasSubstr(dir.file(input.name) + " -> " + dir.file("batch/") + input.name))
            << "no summary for " << input.name;
    }
}

// A folder is walked recursively and its tree mirrored under OUTDIR, with
// the outputs the files get one by one; hidden entries, files that are not
// sound files and the output folder itself are left out; "-o OUT/" makes
// no doubled slash; the run ends with a tally.
TEST(Batch, FoldersAreWalkedAndTheirTreeMirrored) {
    TempDir dir;
    const std::vector<std::string> made = makeInputs(dir);
    ASSERT_EQ(mkdir(dir.file("rec").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.file("rec/sub").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.file("rec/.cache").c_str(), 0777), 0);
    // Moving three files leaves narrow.wav as the one input outside rec; it is passed by name, so
    // the run mixes a folder with a single file.
    ASSERT_EQ(rename(made[0].c_str(), dir.file("rec/mono.wav").c_str()), 0);
    ASSERT_EQ(rename(made[1].c_str(), dir.file("rec/sub/stereo.flac").c_str()), 0);
    ASSERT_EQ(rename(made[2].c_str(), dir.file("rec/.cache/six.wav").c_str()), 0);
    writeFile(dir.file("rec/notes.txt"), "not a sound file");
    // The output folder inside the input folder is not walked on a rerun.
    const std::vector<std::string> args = {"-o", dir.file("rec/out/"), dir.file("rec"), made[3]};
    const RunResult run = runTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(dir.file("rec/sub/stereo.flac") + " -> " +
                                   dir.file("rec/out/sub/stereo.flac") + ":"));
    // The three written are mono.wav, stereo.flac and narrow.wav, and the one skipped is
    // notes.txt. The hidden six.wav enters neither count.
    EXPECT_THAT(run.err, HasSubstr("written 3, skipped 1, failed 0"));
    EXPECT_EQ(listDir(dir.file("rec/out")),
              (std::vector<std::string>{"mono.wav", "narrow.wav", "sub"}));
    EXPECT_EQ(listDir(dir.file("rec/out/sub")), std::vector<std::string>{"stereo.flac"});

    const RunResult one = runTool({dir.file("rec/sub/stereo.flac"), dir.file("one.flac")});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(readAudio(dir.file("rec/out/sub/stereo.flac")).samples,
              readAudio(dir.file("one.flac")).samples);

    // By now rec/out holds three sound files. Walking it would raise the tally, so the same counts
    // show that it is left out and that existing outputs do not stop a rerun.
    const RunResult again = runTool(args);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_THAT(again.err, HasSubstr("written 3, skipped 1, failed 0"));
}

TEST(Batch, FolderMistakesAreNamed) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("empty").c_str(), 0777), 0);
    writeFile(dir.file("empty/readme.md"), "nothing to hear");
    const RunResult empty = runTool({"-o", dir.file("out"), dir.file("empty")});
    EXPECT_EQ(empty.status, 2);
    EXPECT_THAT(empty.err, HasSubstr("empty: no sound files in this folder or below it (1 other"));
    // The trailing slash makes the two spellings differ, so the tool has to see that they name one
    // folder.
    const RunResult same = runTool({"-o", dir.file("empty"), dir.file("empty/")});
    EXPECT_EQ(same.status, 2);
    EXPECT_THAT(same.err, HasSubstr("is the output folder -o names"));
}

// The mode reaches every file of a batch (each runs in a process of its own).
TEST(Batch, SpeechModeReachesEveryFile) {
    TempDir dir;
    const std::vector<std::string> inputs = makeInputs(dir);
    std::vector<std::string> args = {"--mode", "speech", "-j", "2", "-o", dir.file("batch")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult batch = runTool(args);
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_THAT(batch.err, HasSubstr("dB speech mode,"));

    for (const Input& input : kInputs) {
        const std::string speech = dir.file(std::string("speech-") + input.name);
        const std::string plain = dir.file(std::string("default-") + input.name);
        ASSERT_EQ(runTool({"--mode=speech", dir.file(input.name), speech}).status, 0);
        ASSERT_EQ(runTool({"--mode", "default", dir.file(input.name), plain}).status, 0);
        const Audio got = readAudio(dir.file("batch/") + input.name);
        EXPECT_EQ(got.samples, readAudio(speech).samples) << input.name;
        // Without this the test would pass if the mode were ignored everywhere, since the batch
        // and the single runs would then agree too.
        EXPECT_NE(got.samples, readAudio(plain).samples) << input.name;
    }
}

TEST(Batch, OneBadFileFailsTheRunButNotTheOthers) {
    TempDir dir;
    std::vector<std::string> inputs = makeInputs(dir);
    writeFile(dir.file("bad.wav"), "not audio at all");
    // The bad file goes second, so good files stand both before and after it.
    inputs.insert(inputs.begin() + 1, dir.file("bad.wav"));
    std::vector<std::string> args = {"-o", dir.file("out")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult run = runTool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(dir.file("bad.wav") + ": cannot read audio"));
    for (const Input& input : kInputs)
        EXPECT_TRUE(exists(dir.file("out/") + input.name)) << input.name;
    EXPECT_FALSE(exists(dir.file("out/bad.wav")));
    // One entry per good input leaves no room for a partial output under another name.
    EXPECT_EQ(listDir(dir.file("out")).size(), std::size(kInputs)) << "temporary file left";
}

// The process of ans-denoise, child of `parent`, whose command line holds `word`.
int childWith(int parent, const std::string& word) {
    // 500 tries 10 ms apart give the process at least 5 s to appear.
    for (int attempt = 0; attempt < 500; ++attempt) {
        for (const auto& name : listDir("/proc")) {
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = readFile("/proc/" + name + "/stat");
            // The name in parentheses may itself hold spaces and brackets, so the fields are read
            // from the last closing one. In "123 (a b) S 77" the rest is " S 77": the state S is
            // skipped and 77 is read as the parent.
            const size_t close = stat.rfind(')');
            // A process that ended since the listing reads as an empty string and is passed over
            // here.
            if (close == std::string::npos) continue;
            int ppid = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) != 1 || ppid != parent)
                continue;
            // The parent's own command line holds the word too; the ppid check above is what keeps
            // the parent from being returned.
            if (readFile("/proc/" + name + "/cmdline").find(word) != std::string::npos)
                return std::stoi(name);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// One file's processing dies of a signal while it waits for its input
// (SIGKILL: under a sanitizer a SIGSEGV becomes an exit status): the others
// are written, its temporary file is removed.
TEST(Batch, ACrashOnOneFileSparesTheOthers) {
    TempDir dir;
    std::vector<std::string> inputs = makeInputs(dir);
    writeAudio(dir.file("whole.wav"),
               Audio{16000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, whiteNoise(16000, 1, 0.1f, 3)});
    const std::string bytes = readFile(dir.file("whole.wav"));
    // A named pipe lets the test hold the reader in the middle of its file for as long as the
    // write end stays open.
    const std::string fifo = dir.file("stalls.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    inputs.insert(inputs.begin() + 2, fifo);
    std::vector<std::string> args = {"-j", "2", "-o", dir.file("out")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    BackgroundTool batch(args, dir.file("err"));
    // This open blocks until a process has the pipe open for reading, which is why the tool must
    // already be running in the background.
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // 16000 samples of 16 bits are 32000 bytes plus a header, so half is about 16 kB. That fits in
    // the 64 kB a Linux pipe holds by default, and the write does not block.
    ASSERT_EQ(write(fd, bytes.data(), bytes.size() / 2), static_cast<ssize_t>(bytes.size() / 2));
    const int child = childWith(batch.pid(), fifo);
    ASSERT_GT(child, 0) << "no process for " << fifo;
    // The signal comes before the close: closing first would give the reader an end of file, and
    // it could finish or fail by itself.
    kill(child, SIGKILL);
    close(fd);
    EXPECT_EQ(batch.wait(), 1);
    const std::string err = readFile(dir.file("err"));
    EXPECT_THAT(err, HasSubstr(fifo + ": processing crashed (signal 9"));
    std::vector<std::string> expected;
    for (const Input& input : kInputs) expected.push_back(input.name);
    // listDir returns sorted names, and kInputs is not in that order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listDir(dir.file("out")), expected) << err;
}

TEST(Workers, ThreadPerChannelGivesIdenticalOutput) {
    TempDir dir;
    makeInputs(dir);
    // six.wav has the most channels of the inputs, so it gives --workers the most to divide.
    const RunResult plain = runTool({dir.file("six.wav"), dir.file("plain.wav")});
    const RunResult workers = runTool({"--workers", dir.file("six.wav"), dir.file("workers.wav")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(workers.status, 0) << workers.err;
    EXPECT_EQ(readAudio(dir.file("workers.wav")).samples, readAudio(dir.file("plain.wav")).samples);
}

}  // namespace
