// Streaming mode: raw interleaved PCM from standard input to standard
// output, one block at a time, keeping the engine's one-block delay.
#pragma once

#include "options.h"
#include "reporter.h"
#include "stream_stats.h"

namespace denoise {

// Throws ToolError when the engine refuses the stream or a write fails.
StreamStats denoiseRawStream(const Options& options, Reporter& reporter);

}  // namespace denoise
