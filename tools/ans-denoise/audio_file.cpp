/*
 * Opens audio files for reading and writes new ones through libsndfile, turning failures into
 * errors that name the file. An output first takes shape under a temporary name in its own
 * directory: the constructor creates it, write() fills it, and commit() closes it and renames it
 * onto the real path. Until that rename, whatever stood at the path stays untouched. The two
 * format functions run before an output is opened: the extension gives the major format, then a
 * sample format is looked for that this container accepts at the input's channels and rate.
 */
#include "audio_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "pcm16.h"
#include "text_tags.h"
#include "tool_error.h"

namespace denoise {
namespace {

// Reads errno, so call it before any other call that could change errno.
std::string systemError() {
    return std::strerror(errno);
}

// The dot must come after the last slash: "takes.d/song" has no extension, while
// "takes.d/song.wav" gives "wav".
std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

std::string formatName(int format) {
    SF_FORMAT_INFO info = {};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr)
        return "?";
    return info.name;
}

// The check takes in channels and rate as well as the format, because a container may hold a
// sample format at some rates or channel counts and not at others.
bool usable(int format, const SF_INFO& input) {
    SF_INFO probe = {};
    probe.format = format;
    probe.channels = input.channels;
    probe.samplerate = input.samplerate;
    return sf_format_check(&probe) != 0;
}

// A fresh name for a temporary file in the directory of `path`.
std::string temporaryName(const std::string& path) {
    // The process id keeps processes apart and the counter keeps outputs within one process apart:
    // "out/a.wav" in process 1234 gives "out/.a.wav.1234-0.tmp", then "-1". Staying in the same
    // directory lets rename() work, as it cannot cross file systems.
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + ".tmp";
}

}  // namespace

InputFile::InputFile(const std::string& path) {
    // Probe with open(2) first: its errno says more than libsndfile does.
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw fileError(path, "cannot open: " + systemError());
    struct stat status = {};
    const bool known = fstat(fd, &status) == 0;
    close(fd);
    if (known && S_ISDIR(status.st_mode))
        throw fileError(path, "is a directory, not an audio file");
    // The size test is limited to regular files, since a pipe also reports 0 bytes while it has
    // data to give.
    if (known && S_ISREG(status.st_mode) && status.st_size == 0)
        throw fileError(path, "is empty (0 bytes), not an audio file");
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr)
        throw fileError(path, std::string("cannot read audio: ") + sf_strerror(nullptr));
    if (info_.channels < 1 || info_.samplerate < 1) {
        // A constructor that throws never gets its destructor run, so the handle is closed by hand
        // here.
        sf_close(file_);
        throw fileError(path, "damaged header (" + std::to_string(info_.channels) +
                                  " channels at " + std::to_string(info_.samplerate) + " Hz)");
    }
}

OutputFile::OutputFile(const std::string& path, const SF_INFO& format)
    : path_(path),
      channels_(format.channels),
      pcm16_((format.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
    int fd;
    do {
        tempPath_ = temporaryName(path);
        // O_EXCL makes the open fail on an existing name instead of reusing that file; the loop
        // then tries the next counter value, and any other error ends it. Mode 0666 leaves the
        // permissions to the umask, as for an ordinary new file.
        fd = open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0) throw fileError(path, "cannot write: " + systemError());
    close(fd);
    SF_INFO info = format;
    file_ = sf_open(tempPath_.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) {
        const std::string why = sf_strerror(nullptr);
        // The destructor will not run after this throw, so the temporary file is removed here; the
        // message was saved first.
        unlink(tempPath_.c_str());
        throw fileError(path, "cannot write this format: " + why);
    }
    // With clipping on, float samples beyond full scale stop at the limit when libsndfile converts
    // them to integers, instead of wrapping round to the opposite sign.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    // A null handle means commit() has run and already dealt with the temporary file, whether it
    // succeeded or threw.
    if (file_ == nullptr) return;
    sf_close(file_);
    unlink(tempPath_.c_str());
}

// Goes through libsndfile's string types in order and skips those the input lacks. The result
// lists converted tags by name, joined with ", ".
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
        sf_set_string(file_, type, value.c_str());
    }
    return converted;
}

void OutputFile::write(const float* buffer, sf_count_t frames) {
    sf_count_t written;
    if (pcm16_) {
        // Samples are interleaved, so 480 stereo frames need 960 shorts. Keeping the vector as a
        // member lets later blocks reuse its memory.
        shorts_.resize(static_cast<size_t>(frames) * channels_);
        for (size_t i = 0; i < shorts_.size(); ++i) shorts_[i] = toPcm16(buffer[i]);
        written = sf_writef_short(file_, shorts_.data(), frames);
    } else {
        written = sf_writef_float(file_, buffer, frames);
    }
    if (written != frames)
        throw fileError(path_, std::string("cannot write: ") + sf_strerror(file_));
}

// Call it once, after the last write(): the handle is gone afterwards, also when this throws.
void OutputFile::commit() {
    const int closed = sf_close(file_);
    // Cleared before the result is checked, so that the destructor does not close the handle a
    // second time.
    file_ = nullptr;
    if (closed != 0) {
        unlink(tempPath_.c_str());
        throw fileError(path_, std::string("cannot finish writing: ") + sf_error_number(closed));
    }
    if (rename(tempPath_.c_str(), path_.c_str()) != 0) {
        // The error text is taken before unlink(), which may overwrite errno.
        const std::string why = systemError();
        unlink(tempPath_.c_str());
        throw fileError(path_, "cannot write: " + why);
    }
}

int majorFormatFor(const std::string& path) {
    const std::string extension = extensionOf(path);
    if (extension.empty()) return 0;
    struct Alias {
        const char* extension;
        int major;
    };
    static const Alias aliases[] = {
        {"ogg", SF_FORMAT_OGG},
        {"opus", SF_FORMAT_OGG},
        {"aif", SF_FORMAT_AIFF},
        {"wave", SF_FORMAT_WAV},
    };
    // The aliases are tried before libsndfile's own list and ignore case, so "take.WAVE" gives
    // SF_FORMAT_WAV.
    for (const Alias& alias : aliases)
        if (strcasecmp(extension.c_str(), alias.extension) == 0) return alias.major;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info = {};
        // The format field carries the index in; the command replaces it with the major format
        // found at that index.
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        if (info.extension != nullptr && strcasecmp(extension.c_str(), info.extension) == 0)
            return info.format & SF_FORMAT_TYPEMASK;
    }
    return 0;
}

int outputFormat(const std::string& path, int major, const SF_INFO& input, bool floatOutput,
                 std::string& notice) {
    const std::string majorName = formatName(major);
    if (floatOutput) {
        if (!usable(major | SF_FORMAT_FLOAT, input))
            throw fileError(path, majorName + " cannot hold 32-bit float samples (--float)");
        return major | SF_FORMAT_FLOAT;
    }
    const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
    const bool opus = strcasecmp(extensionOf(path).c_str(), "opus") == 0;
    // Tried in order, and the first one the container accepts wins. For float input to a container
    // limited to integer samples, the float entries fail and PCM_24 is next. An .opus name puts
    // Opus ahead of the input's own sample format, and then no notice is given.
    const int candidates[] = {opus ? SF_FORMAT_OPUS : inputSubtype,
                              inputSubtype,
                              SF_FORMAT_FLOAT,
                              SF_FORMAT_PCM_24,
                              SF_FORMAT_PCM_16,
                              SF_FORMAT_VORBIS};
    for (const int subtype : candidates) {
        if (!usable(major | subtype, input)) continue;
        if (subtype != inputSubtype && !opus)
            notice = path + ": " + majorName + " cannot hold " + formatName(inputSubtype) +
                     " samples; writing " + formatName(subtype);
        return major | subtype;
    }
    throw fileError(path, majorName + " cannot hold " + std::to_string(input.channels) +
                              " channels at " + std::to_string(input.samplerate) + " Hz");
}

}  // namespace denoise
