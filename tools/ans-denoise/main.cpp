// ans-denoise: removes stationary noise from audio files or a raw stream.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "batch.h"
#include "denoise_file.h"
#include "engine.h"
#include "interrupt.h"
#include "options.h"
#include "output_format.h"
#include "raw_stream.h"
#include "reporter.h"
#include "tool_error.h"

using namespace denoise;

namespace {

// Picks one of three modes: batch, raw stream, or a single file. Their order is free, because
// parseOptions() refuses -o together with --raw.
int run(const Options& options, Reporter& reporter) {
    if (!options.outDir.empty()) return denoiseBatch(options, reporter);
    if (options.raw != RawFormat::None) {
        reporter.summary(formatSummary(denoiseRawStream(options, reporter)));
        return 0;
    }
    if (options.output != "-") majorFormatFor(options.output, kExitUsage);
    if (options.output == "-" && isatty(STDOUT_FILENO) == 1)
        throw ToolError(kExitUsage,
                        "standard output is a terminal: pipe the WAV stream into a program, "
                        "or give an output file name");
    // Outside batch mode checkPositionals() leaves exactly one input.
    const FileJob job{options.inputs[0], options.output};
    // When denoiseFile() throws, stopProgress() below is skipped and main's handler calls it
    // instead.
    reporter.startProgress(announcedSeconds(job.input));
    const StreamStats stats = denoiseFile(job, options, reporter);
    reporter.stopProgress();
    reporter.summary(formatSummary(stats));
    return 0;
}

// Started with descriptor 0, 1 or 2 closed, the first file opened would
// take its number and receive what is meant for the terminal: keep them
// taken by /dev/null.
void openStandardDescriptors() {
    // Going upwards matters: open() returns the lowest free number, so with 0 and 1 taken a closed
    // 2 is filled directly.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = open("/dev/null", O_RDWR);
        // No message, as standard error itself may be closed.
        if (null < 0) std::_Exit(kExitProcessing);
        if (null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

}  // namespace

// Descriptors come first, before anything can open a file. Options are parsed before the Reporter
// exists, since it needs the quiet flag, so their errors go straight to stderr.
int main(int argc, char** argv) {
    openStandardDescriptors();
    Options options;
    try {
        switch (parseOptions(argc, argv, options)) {
            case Action::Help:
                std::fputs(helpText(), stdout);
                return 0;
            case Action::Version:
                std::puts("ans-denoise " ANS_VERSION_STRING);
                return 0;
            case Action::Run:
                break;
        }
    } catch (const ToolError& e) {
        std::fprintf(stderr, "ans-denoise: %s\n", e.what());
        return e.status();
    }
    installSignalHandlers();
    Reporter reporter(options.quiet);
    try {
        return run(options, reporter);
    } catch (const ToolError& e) {
        reporter.stopProgress();
        // An interrupt wins over whatever error it caused on its way.
        const bool stopped = interrupted();
        // An error that already has the interrupt status keeps its own text, which names the file.
        // Another one, such as a failed read after Ctrl-C, is replaced by the plain word.
        reporter.error(stopped && e.status() != kExitInterrupted ? "interrupted" : e.what());
        return stopped ? kExitInterrupted : e.status();
    }
}
