// The command line of ans-denoise.
#pragma once

#include <string>
#include <vector>

#include "ans.h"

namespace denoise {

enum class RawFormat { None, S16LE, F32LE };

struct Options {
    float depthDb = ANS_DEPTH_DEFAULT_DB;  // within ANS_DEPTH_MIN_DB..ANS_DEPTH_MAX_DB
    int mode = ANS_MODE_DEFAULT;           // ANS_MODE_DEFAULT or ANS_MODE_SPEECH
    double frameMs = ANS_DEFAULT_FRAME_MS;
    bool workers = false;
    bool quiet = false;
    int outputSubtype = 0;     // --bits/--float: SF_FORMAT_PCM_16/24/32 or FLOAT; 0: the input's
    bool keepPartial = false;  // commit the output of an input that ends early
    unsigned jobs = 0;         // batch concurrency; 0 means one per core
    std::string outDir;        // non-empty: batch mode
    std::vector<std::string> inputs;
    std::string output;  // single-file and raw modes
    RawFormat raw = RawFormat::None;
    int rawRate = 0;
    int rawChannels = 0;
};

enum class Action { Run, Help, Version };

// Parses argv; throws ToolError(kExitUsage) naming the bad option or value.
Action parseOptions(int argc, char** argv, Options& options);

const char* helpText();

// The name of a mode as --mode takes it.
const char* modeName(int mode);

}  // namespace denoise
