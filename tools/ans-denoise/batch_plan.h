// Which files a batch denoises and where each output goes. Folders given as
// inputs are walked recursively (hidden entries and the output folder left
// out) for files whose extension names a format libsndfile reads; each
// output lies under OUTDIR at its path inside the folder given, so the
// output tree mirrors the input tree. A file given directly keeps its name.
#pragma once

#include <string>
#include <vector>

#include "denoise_file.h"
#include "options.h"

namespace denoise {

struct BatchPlan {
    std::vector<FileJob> jobs;  // in the order given, each folder's files sorted
    size_t skipped = 0;         // files in the folders that are not sound files
};

// Throws ToolError(kExitUsage) when two inputs would share an output, a
// folder is the output folder, or nothing is left to denoise.
BatchPlan planBatch(const Options& options, const std::string& outDir);

// `dir` and `name` joined by one slash, whatever slashes `dir` ends with.
std::string joinPath(const std::string& dir, const std::string& name);

}  // namespace denoise
