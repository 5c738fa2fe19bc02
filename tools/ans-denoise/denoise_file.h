// Denoising one audio file into another, aligned sample for sample.
#pragma once

#include <string>

#include "options.h"
#include "reporter.h"
#include "stream_stats.h"

namespace denoise {

struct FileJob {
    std::string input;
    std::string output;
};

// Throws ToolError; the output exists only when this returns.
StreamStats denoiseFile(const FileJob& job, const Options& options, Reporter& reporter);

// Seconds of audio the header of `path` announces; 0 when it cannot say.
double announcedSeconds(const std::string& path);

}  // namespace denoise
