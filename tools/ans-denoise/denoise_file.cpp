/*
 * Runs one audio file through the noise suppressor in blocks of equal length and gathers
 * statistics on the way. denoiseFile opens the input, settles the output format and block length,
 * builds the engine, and then opens either a file or a stream on standard output. Its loop reads,
 * processes and emits one block behind the input, and a last block of silence brings out the
 * remainder. A file output is committed after the input's length has been checked. Separately,
 * announcedSeconds reads a header for the length that progress is measured against.
 */
#include "denoise_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine.h"
#include "header_guard.h"
#include "input_file.h"
#include "interrupt.h"
#include "output_file.h"
#include "output_format.h"
#include "stdout_stream.h"
#include "tool_error.h"

namespace denoise {
namespace {

// Compares device and inode rather than names, so another spelling, a symbolic link or a hard link
// to the input is caught too. An output that does not exist yet passes at once.
void refuseSameFile(const FileJob& job) {
    if (job.output == "-") return;
    struct stat in = {}, out = {};
    if (stat(job.output.c_str(), &out) != 0) return;
    if (S_ISDIR(out.st_mode))
        throw fileError(job.output, "is a directory; give an output file name");
    if (stat(job.input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        throw ToolError(kExitUsage,
                        job.output + ": is the input file itself; refusing to overwrite it");
}

// Fills `buffer` with up to `frames` frames; fewer only at the end of the input.
sf_count_t readBlock(InputFile& input, float* buffer, sf_count_t frames) {
    sf_count_t got = 0;
    // One read may return less than was asked for, so reading goes on until the block is full or a
    // read gives nothing. The offset counts samples: after 100 stereo frames the next read lands
    // at 200.
    while (got < frames) {
        const sf_count_t n = input.read(buffer + got * input.info().channels, frames - got);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

}  // namespace

StreamStats denoiseFile(const FileJob& job, const Options& options, Reporter& reporter) {
    InputFile input(job.input);
    refuseSameFile(job);
    const SF_INFO& info = input.info();
    const int channels = info.channels, rate = info.samplerate;

    // "-": a WAV stream on standard output, written as it goes.
    const bool toStream = job.output == "-";
    std::string notice;
    SF_INFO format = {};
    format.samplerate = rate;
    format.channels = channels;
    format.format = toStream ? SF_FORMAT_WAV | streamSubtype(info, options.outputSubtype, notice)
                             : outputFormat(job.output, info, options.outputSubtype, notice);
    if (!notice.empty()) reporter.notice(notice);
    const std::string inName = job.input == "-" ? "standard input" : job.input;
    const std::string outName = toStream ? kStandardOutput : job.output;

    const FramePlan plan = planFrame(options.frameMs, rate);
    if (!plan.notice.empty()) reporter.notice(job.input + ": " + plan.notice);
    const int n = plan.samples;
    // Built before the output is opened, so settings the engine refuses lead to an error before
    // any output is started.
    Engine engine(inName, n, channels, rate, options.depthDb, options.mode, options.workers);
    // Exactly one of these two is set, and the code below tests them to tell the two kinds of
    // output apart.
    std::unique_ptr<OutputFile> file;
    std::unique_ptr<WavStreamWriter> stream;
    if (toStream) {
        stream =
            std::make_unique<WavStreamWriter>(channels, rate, format.format & SF_FORMAT_SUBMASK);
    } else {
        file = std::make_unique<OutputFile>(job.output, format);
        const std::string converted = file->copyTextFrom(input.handle());
        if (!converted.empty())
            reporter.notice(job.input + ": text tags not in UTF-8 (" + converted +
                            ") taken as Latin-1 and converted");
    }

    StreamStats stats;
    stats.name = inName + " -> " + outName;
    stats.channels = channels;
    stats.rate = rate;
    stats.frame = n;
    stats.depthDb = options.depthDb;
    stats.mode = options.mode;

    std::vector<float> in(static_cast<size_t>(n) * channels), out(in.size());
    auto emit = [&](sf_count_t frames) {
        if (stream)
            stream->write(out.data(), frames);
        else
            file->write(out.data(), frames);
        stats.output.add(out.data(), static_cast<size_t>(frames) * channels);
    };
    // A steady clock is not moved by changes to the system time. Timing starts after setup and
    // takes in the commit.
    const auto start = std::chrono::steady_clock::now();
    // The engine returns each block one call late: the block it returns
    // belongs to the input read one call earlier, `pending` frames long.
    sf_count_t pending = 0;
    // With 1000 frames and n = 480, the reads give 480, 480 and 40. The first pass emits nothing,
    // the second and third emit 480 each, and the flush emits the last 40, so the output is again
    // 1000 frames long.
    for (;;) {
        checkInterrupt(inName.c_str());
        const sf_count_t got = readBlock(input, in.data(), n);
        // Reached when the length is a whole multiple of n, or when the input is empty; in the
        // latter case `pending` is still 0 and nothing is flushed.
        if (got == 0) break;
        // The engine takes full blocks, and after a short read the tail still holds samples of the
        // block before, so it is overwritten with silence.
        std::fill(in.begin() + got * channels, in.end(), 0.0f);
        stats.input.add(in.data(), static_cast<size_t>(got) * channels);
        engine.process(in.data(), out.data());
        if (pending > 0) emit(pending);
        // Set after the emit, which still needs the length of the previous block.
        pending = got;
        stats.frames += static_cast<uint64_t>(got);
        reporter.advance(static_cast<uint64_t>(got), rate);
        if (got < n) break;
    }
    if (pending > 0) {  // flush the last block with one block of silence
        std::fill(in.begin(), in.end(), 0.0f);
        engine.process(in.data(), out.data());
        emit(pending);
    }
    checkInterrupt(inName.c_str());  // it also ends a stalled read early
    // From here a short input always ends in an error, but what is left behind differs: a stream
    // has already sent its frames, a file is left uncommitted by default, and with keepPartial it
    // is committed before the throw.
    const std::string damage = input.shortfall(stats.frames);
    if (!damage.empty() && stream)  // a stream cannot be taken back
        throw ToolError(kExitProcessing, damage + "; standard output got those frames");
    if (!damage.empty() && !options.keepPartial)
        throw ToolError(kExitProcessing,
                        damage + "; nothing written (--partial keeps what could be read)");
    if (file) file->commit();
    if (!damage.empty())
        throw ToolError(kExitProcessing, damage + "; " + job.output + " holds those frames");
    stats.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return stats;
}

// Gives 0.0 whenever the length cannot be told, so a caller can add up the results without special
// cases: 480000 frames at 48000 Hz count 10.0, an unreadable file nothing.
double announcedSeconds(const std::string& path) {
    // Only a regular file can be opened twice: a pipe would lose its header.
    struct stat status = {};
    // The type is checked before open(), which could block on a named pipe until a writer appears.
    if (path == "-" || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0.0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0.0;
    if (listChunkOverruns(fd)) {
        // sf_open_fd has not taken over the descriptor yet, so it is closed here.
        close(fd);
        return 0.0;
    }
    SF_INFO info = {};
    SNDFILE* file = nullptr;
    {
        const InterruptEndsProcess abandonable(path.c_str());
        file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // closes fd, also on failure
    }
    if (file == nullptr) return 0.0;
    sf_close(file);
    // SF_COUNT_MAX is treated as an unknown length; used as a number it would swamp the total. The
    // rate check also guards the division below.
    if (info.samplerate <= 0 || info.frames <= 0 || info.frames == SF_COUNT_MAX) return 0.0;
    return static_cast<double>(info.frames) / info.samplerate;
}

}  // namespace denoise
