/*
 * Writes each output under a temporary name in the directory of its final one, so the final name
 * changes only by a rename. The constructor creates the file and keeps fd_ open, while libsndfile
 * works on duplicates of it, one for writing and a later one for reading back. Text tags go in
 * first, then the audio blocks, then commit() closes, syncs, checks and renames. Once construction
 * has succeeded, any exception before the rename leaves the cleanup to the destructor.
 */
#include "output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "interrupt.h"
#include "output_format.h"
#include "pcm_rounding.h"
#include "text_tags.h"
#include "tool_error.h"

namespace denoise {
namespace {

// The reason of a failed libsndfile write: libsndfile's, or the file-size
// limit that refused it.
std::string sndfileWriteError(const std::string& reported) {
    return errno == EFBIG ? writeErrorText(EFBIG) : reported;
}

// Keeps the slash so that a file name can be appended directly: "out/a.wav" gives "out/", and
// "a.wav" gives "", the current directory.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Temporary files are named .ans-PID-N.tmp, short so that any name that
// fits in the directory leaves room for them.
std::string temporaryPrefix(pid_t pid) {
    return ".ans-" + std::to_string(pid) + "-";
}

std::string temporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return directoryOf(path) + temporaryPrefix(getpid()) + std::to_string(counter.fetch_add(1)) +
           ".tmp";
}

// libsndfile on a duplicate of `fd`, which it owns (it closes it in
// sf_close, and also when the open fails); `fd` itself stays open.
SNDFILE* openDuplicate(int fd, int mode, SF_INFO& info) {
    const int duplicate = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return duplicate < 0 ? nullptr : sf_open_fd(duplicate, mode, &info, SF_TRUE);
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const SF_INFO& format)
    : path_(path), channels_(format.channels), bits_(roundedPcmBits(format.format)) {
    // O_EXCL refuses a name that already exists; each retry draws the next counter value and so
    // tries another name.
    do {
        tempPath_ = temporaryName(path);
        fd_ = open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EEXIST);
    if (fd_ < 0) throw fileError(path, "cannot write: " + writeErrorText(errno));
    SF_INFO info = format;
    file_ = openDuplicate(fd_, SFM_WRITE, info);
    if (file_ == nullptr) {
        // A constructor that throws gets no destructor call, so the descriptor and the file are
        // released here.
        const std::string why = sf_strerror(nullptr);
        close(fd_);
        unlink(tempPath_.c_str());
        throw fileError(path, "cannot write this format: " + why);
    }
    // Matters for samples that go through sf_writef_float into an integer format, such as 32-bit
    // PCM: without clipping, values beyond full scale would wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    if (committed_) return;
    if (file_ != nullptr) sf_close(file_);
    if (fd_ >= 0) close(fd_);
    unlink(tempPath_.c_str());
}

std::string OutputFile::copyTextFrom(SNDFILE* input) {
    std::string converted;
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type) {
        const char* text = sf_get_string(input, type);
        if (text == nullptr) continue;
        std::string value = text;
        if (!isUtf8(value)) {
            value = latin1ToUtf8(value);
            converted += (converted.empty() ? "" : ", ") + std::string(tagName(type));
        }
        // Tags belong before the first write(), since some containers take text only ahead of the
        // audio.
        sf_set_string(file_, type, value.c_str());
    }
    return converted;
}

void OutputFile::write(const float* buffer, sf_count_t frames) {
    sf_count_t written;
    if (bits_ != 0) {
        // Left-aligned in 32 bits, which libsndfile narrows by shifting.
        const int32_t step = int32_t{1} << (32 - bits_);
        ints_.resize(static_cast<size_t>(frames) * channels_);
        // For 16 bits the step is 65536: a sample of 0.5 becomes 16384, stored as 1073741824, and
        // shifting right by 16 gives 16384 again.
        for (size_t i = 0; i < ints_.size(); ++i) ints_[i] = toPcm(buffer[i], bits_) * step;
        written = sf_writef_int(file_, ints_.data(), frames);
    } else {
        written = sf_writef_float(file_, buffer, frames);
    }
    if (written != frames)
        throw fileError(path_, "cannot write: " + sndfileWriteError(sf_strerror(file_)));
    frames_ += static_cast<uint64_t>(frames);
}

// libsndfile writes the last pages of some formats (Ogg) in sf_close and
// reports success even when those writes fail: the file is read back.
void OutputFile::finish() {
    const int closed = sf_close(file_);
    // The handle is gone whatever sf_close returned; clearing it before the throw keeps the
    // destructor from closing it twice.
    file_ = nullptr;
    if (closed != 0)
        throw fileError(path_,
                        "cannot finish writing: " + sndfileWriteError(sf_error_number(closed)));
    if (fsync(fd_) != 0) throw fileError(path_, "cannot write: " + writeErrorText(errno));
}

void OutputFile::verify() {
    const std::string failed = "cannot write: the file written does not read back complete";
    // Duplicates share one file offset, which writing has moved, so it must go back to the start
    // before libsndfile reads the header.
    if (lseek(fd_, 0, SEEK_SET) != 0) throw fileError(path_, failed);
    SF_INFO info = {};
    SNDFILE* back = openDuplicate(fd_, SFM_READ, info);
    if (back == nullptr && frames_ == 0)
        throw fileError(path_,
                        "cannot write an empty file of this format (the input holds no "
                        "audio); nothing written");
    if (back == nullptr) throw fileError(path_, failed + " (" + sf_strerror(nullptr) + ")");
    // More frames than written are accepted, fewer are not. The header's count alone is not
    // enough: for 48000 frames, frame 47999 must also be reached and decoded.
    bool complete = info.frames >= 0 && static_cast<uint64_t>(info.frames) >= frames_;
    if (complete && frames_ > 0) {
        std::vector<float> last(static_cast<size_t>(info.channels));
        const auto end = static_cast<sf_count_t>(frames_);
        complete = sf_seek(back, end - 1, SEEK_SET) == end - 1 &&
                   sf_readf_float(back, last.data(), 1) == 1;
    }
    sf_close(back);
    if (!complete) throw fileError(path_, failed);
}

void OutputFile::commit() {
    finish();
    verify();
    checkInterrupt(path_.c_str());
    // The name must still be the file written through fd_.
    struct stat written = {}, named = {};
    // Device and inode together identify a file; lstat does not follow a symbolic link put in its
    // place.
    if (fstat(fd_, &written) != 0 || lstat(tempPath_.c_str(), &named) != 0 ||
        written.st_dev != named.st_dev || written.st_ino != named.st_ino)
        throw fileError(path_, "the temporary file " + tempPath_ +
                                   " was replaced while being written; nothing written");
    const int closed = close(fd_);
    // Cleared even when close failed, so the destructor does not close a descriptor number that
    // may be in use again.
    fd_ = -1;
    if (closed != 0 || rename(tempPath_.c_str(), path_.c_str()) != 0)
        throw fileError(path_, "cannot write: " + writeErrorText(errno));
    committed_ = true;
}

void removeTemporaries(const std::string& path, pid_t pid) {
    const std::string dir = directoryOf(path);
    DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
    if (listing == nullptr) return;
    // The dash after the number keeps process 12 from matching ".ans-123-0.tmp". Files of that
    // process for other outputs in the same directory go too.
    const std::string prefix = temporaryPrefix(pid);
    while (const dirent* entry = readdir(listing))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            unlinkat(dirfd(listing), entry->d_name, 0);
    closedir(listing);
}

}  // namespace denoise
