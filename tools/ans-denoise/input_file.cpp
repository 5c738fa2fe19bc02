#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "header_guard.h"
#include "interrupt.h"
#include "tool_error.h"

namespace denoise {
namespace {

// The bytes of sample data a WAV or AIFF header announces beyond the end of
// the file. libsndfile silently reads such a file up to its end; only its
// log says so, in a line "data : 32000 (should be 20000)" ("SSND" in AIFF).
// The sizes of streamed headers (0, 0x7FFFFFFF, 0xFFFFFFFF) announce nothing.
uint64_t missingDataBytes(SNDFILE* file) {
    std::string log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    for (size_t at = 0; at < log.size() && log[at] != '\0';) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end - at);
        at = end == std::string::npos ? log.size() : end + 1;
        unsigned long long announced = 0, present = 0;
        char chunk[5] = {};
        if (std::sscanf(line.c_str(), " %4s : %llu (should be %llu)", chunk, &announced,
                        &present) != 3)
            continue;
        const std::string name = chunk;
        if ((name == "data" || name == "SSND") && announced > present && announced < 0x7FFFFFFF)
            return announced - present;
    }
    return 0;
}

// Bytes per sample of the fixed-width sample formats, 0 for the others.
int sampleBytes(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

// The frames the header announces, 0 when it cannot say. On a pipe the size
// may be a streaming writer's placeholder (0, 0x7FFFFFFF or 0xFFFFFFFF
// bytes), which announces nothing; FLAC's sample count is exact or 0.
uint64_t announcedFrames(const SF_INFO& info) {
    if (info.frames <= 0 || info.frames == SF_COUNT_MAX) return 0;
    if (info.seekable || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        return static_cast<uint64_t>(info.frames);
    const uint64_t bytes = static_cast<uint64_t>(info.frames) *
                           static_cast<uint64_t>(sampleBytes(info.format)) *
                           static_cast<uint64_t>(info.channels);
    return bytes > 0 && bytes < 0x7FFF0000 ? static_cast<uint64_t>(info.frames) : 0;
}

}  // namespace

// The file is opened once and libsndfile reads that descriptor: a FIFO is
// not opened twice, and open(2)'s errno says more than libsndfile does.
InputFile::InputFile(const std::string& path) : path_(path == "-" ? "standard input" : path) {
    const int fd = path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                               : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        checkInterrupt(path_.c_str());  // the open of a FIFO waits for a writer
        throw fileError(path_, std::string("cannot open: ") + std::strerror(error));
    }
    struct stat status = {};
    const bool known = fstat(fd, &status) == 0;
    if (known && (S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && status.st_size == 0))) {
        close(fd);
        throw fileError(path_, S_ISDIR(status.st_mode)
                                   ? "is a folder, not an audio file; to denoise the sound "
                                     "files in it and below it, give an output folder: "
                                     "ans-denoise -o OUTDIR " +
                                         path_
                                   : "is empty (0 bytes), not an audio file");
    }
    if (known && S_ISREG(status.st_mode) && listChunkOverruns(fd)) {
        close(fd);
        throw fileError(path, "damaged header (a LIST chunk entry of an impossible size)");
    }
    // libsndfile owns the descriptor from here: it closes it in sf_close, and
    // also when the open fails.
    watchInput(fd);
    {
        const InterruptEndsProcess abandonable(path_.c_str());
        file_ = sf_open_fd(fd, SFM_READ, &info_, SF_TRUE);
    }
    if (file_ == nullptr) {
        unwatchInput(fd);
        checkInterrupt(path_.c_str());
        throw fileError(path_, std::string("cannot read audio: ") + sf_strerror(nullptr));
    }
    fd_ = fd;
    if (info_.channels < 1 || info_.samplerate < 1) {
        release();
        throw fileError(path_, "damaged header (" + std::to_string(info_.channels) +
                                   " channels at " + std::to_string(info_.samplerate) + " Hz)");
    }
}

std::string InputFile::shortfall(uint64_t framesRead) const {
    const std::string got = std::to_string(framesRead) + " frames";
    if (sf_error(file_) != SF_ERR_NO_ERROR)
        return path_ + ": reading stopped after " + got + " (" + sf_strerror(file_) + ")";
    if (announcedFrames(info_) > framesRead)
        return path_ + ": the header announces " + std::to_string(info_.frames) +
               " frames but only " + got + " could be read";
    if (const uint64_t missing = missingDataBytes(file_))
        return path_ + ": cut short, " + std::to_string(missing) +
               " bytes of audio the header announces are missing after " + got;
    return "";
}

void InputFile::release() {
    if (file_ == nullptr) return;
    unwatchInput(fd_);
    sf_close(file_);
    file_ = nullptr;
}

}  // namespace denoise
