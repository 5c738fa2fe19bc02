// A disk that fills up while the output is written: every output format
// either comes out complete (exit 0) or not at all (exit 1, nothing left
// behind), never truncated under a success. The free space of a small tmpfs
// is stepped across the size the output needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;

namespace {

constexpr int64_t kPage = 4096;  // tmpfs counts whole pages

// A tmpfs of `pages` pages mounted on a fresh directory while in scope.
class SmallDisk {
  public:
    explicit SmallDisk(int64_t pages) {
        const std::string options = "size=" + std::to_string(pages * kPage);
        // A failed mount is kept as text rather than reported here, so that the test can skip
        // itself where mounting isn't permitted.
        if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
            why_ = std::strerror(errno);
    }
    // Runs before the member dir_ is destroyed, so the tmpfs is detached before its mount point
    // goes. MNT_DETACH works even if something still has a file open there; nothing is unmounted
    // if the mount failed.
    ~SmallDisk() {
        if (why_.empty()) umount2(dir_.path().c_str(), MNT_DETACH);
    }
    const std::string& why() const { return why_; }  // empty once mounted
    std::string file(const std::string& name) const { return dir_.file(name); }
    const std::string& path() const { return dir_.path(); }
    int64_t freePages() const {
        struct statvfs status = {};
        statvfs(dir_.path().c_str(), &status);
        return static_cast<int64_t>(status.f_bavail * status.f_frsize) / kPage;
    }
    // Leaves exactly `pages` free pages, the rest taken by one filler file.
    void leaveFree(int64_t pages) {
        // The old filler must go first, or its pages would count as taken. With 30 pages then free
        // and 12 wanted, the new filler takes 18. If fewer are free than wanted the filler is
        // empty, and the caller has to check freePages().
        unlink(file("filler").c_str());
        const int64_t fill = freePages() - pages;
        writeFile(file("filler"),
                  std::string(static_cast<size_t>(std::max<int64_t>(0, fill) * kPage), 'x'));
    }

  private:
    TempDir dir_;
    std::string why_;
};

// Each inFormat in the table is a WAV format, because the test always names its input in.wav.
struct DiskCase {
    const char* name;
    int inFormat;
    const char* outName;
};

std::ostream& operator<<(std::ostream& out, const DiskCase& c) {
    return out << c.name;
}

class FullDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(FullDisk, CompleteOutputOrNone) {
    const DiskCase& c = GetParam();
    TempDir dir;
    const int rate = 16000, frames = 2 * rate;
    Audio in{rate, 1, c.inFormat, whiteNoise(frames, 1, 0.2f, 11)};
    addTone(in.samples, 1, 0, 330.0, rate, 0.3f, 0, frames);
    writeAudio(dir.file("in.wav"), in);
    // This run with ample room gives both the size to step around and the samples that later
    // successes must match.
    const RunResult reference = runTool({dir.file("in.wav"), dir.file(c.outName)});
    ASSERT_EQ(reference.status, 0) << reference.err;
    // Rounds up to whole pages: 64044 bytes make 15.6 pages, so 16.
    const int64_t need =
        (static_cast<int64_t>(readFile(dir.file(c.outName)).size()) + kPage - 1) / kPage;

    // The 16 spare pages keep the disk larger than the need + 3 free pages the loop asks for; the
    // filler takes the rest.
    SmallDisk disk(need + 16);
    if (!disk.why().empty())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root and CAP_SYS_ADMIN): " << disk.why();
    const std::string out = disk.file(c.outName);
    int failures = 0, successes = 0;
    // For a need of 16 pages this tries 13 to 19 free pages; the lower end stops at 0 for tiny
    // outputs.
    for (int64_t free = std::max<int64_t>(0, need - 3); free <= need + 3; ++free) {
        disk.leaveFree(free);
        // Checks the premise of the round, as a wrong amount of free space would make its result
        // meaningless.
        ASSERT_EQ(disk.freePages(), free);
        const RunResult run = runTool({dir.file("in.wav"), out});
        if (run.status == 0) {
            ++successes;
            EXPECT_EQ(readAudio(out).frames(), frames) << free << " pages free";
            EXPECT_EQ(readAudio(out).samples, readAudio(dir.file(c.outName)).samples);
            // Removed so that the next round starts without it and the listing below holds after
            // success and failure alike.
            unlink(out.c_str());
        } else {
            ++failures;
            EXPECT_EQ(run.status, 1) << free << " pages free: " << run.err;
            EXPECT_THAT(run.err, HasSubstr(std::string(c.outName) + ": cannot "));
        }
        // After a failure, this catches both a truncated output and a leftover temporary file.
        EXPECT_EQ(listDir(disk.path()), std::vector<std::string>{"filler"})
            << free << " pages free: " << run.err;
    }
    // Both outcomes must occur, or the steps missed the point where space runs out and the loop
    // proved nothing.
    EXPECT_GT(failures, 0) << "the output never ran out of room";
    EXPECT_GT(successes, 0) << "the output never fitted";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FullDisk,
    ::testing::Values(DiskCase{"Wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.wav"},
                      DiskCase{"Aiff", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.aiff"},
                      DiskCase{"Flac", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.flac"},
                      DiskCase{"Vorbis", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.ogg"},
                      DiskCase{"Opus", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.opus"},
                      DiskCase{"Mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.mp3"},
                      DiskCase{"Caf", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.caf"},
                      DiskCase{"W64", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.w64"},
                      DiskCase{"Au", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.au"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
