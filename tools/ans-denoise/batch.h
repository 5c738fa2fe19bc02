// Batch mode: many files into one directory, several at once, each in a
// process of its own (file_process.h).
#pragma once

#include "options.h"
#include "reporter.h"

namespace denoise {

// Returns the exit status: 0 when every file was done, else the highest
// status of a failed file (each failure is reported as it happens).
int denoiseBatch(const Options& options, Reporter& reporter);

}  // namespace denoise
