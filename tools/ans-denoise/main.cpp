// ans-denoise: removes stationary noise from audio files or a raw stream.
#include <cstdio>

#include "audio_file.h"
#include "batch.h"
#include "denoise_file.h"
#include "engine.h"
#include "interrupt.h"
#include "options.h"
#include "raw_stream.h"
#include "reporter.h"
#include "tool_error.h"

using namespace denoise;

namespace {

int run(const Options& options, Reporter& reporter) {
    if (!options.outDir.empty()) return denoiseBatch(options, reporter);
    if (options.raw != RawFormat::None) {
        reporter.summary(formatSummary(denoiseRawStream(options, reporter)));
        return 0;
    }
    if (majorFormatFor(options.output) == 0)
        throw ToolError(kExitUsage, options.output +
                                        ": unknown output format; name it by its extension "
                                        "(.wav, .flac, .ogg, .aiff, ...)");
    const FileJob job{options.inputs[0], options.output};
    reporter.startProgress(announcedSeconds(job.input));
    const StreamStats stats = denoiseFile(job, options, reporter);
    reporter.stopProgress();
    reporter.summary(formatSummary(stats));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        switch (parseOptions(argc, argv, options)) {
            case Action::Help:
                std::fputs(helpText(), stdout);
                return 0;
            case Action::Version:
                std::puts("ans-denoise " ANS_VERSION);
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
        reporter.error(e.what());
        return e.status();
    }
}
