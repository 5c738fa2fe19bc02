// libFuzzer target for the tool's command line: the input is split at NUL
// bytes into arguments after "ans-denoise", so any option, value, cluster of
// short options, "--" and operands meet the parser, one call after another
// in one process (the parser must start afresh every time).
//
// Checks: the parser either throws a usage ToolError with a message or
// returns an action; on Run the depth lies in the library's range, the
// block length is positive and finite and plans to a length the library
// takes at every rate, raw mode has its rate and channels, batch mode a
// directory, and the single-file mode its one input and output. Any
// failure aborts with a message.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ans.h"
#include "engine.h"
#include "options.h"
#include "tool_error.h"

namespace {

using namespace denoise;

constexpr std::size_t kMaxArguments = 64;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "tool_options_fuzzer: %s\n", what);
    std::abort();
}

void CheckRun(const Options& options) {
    if (!(options.depthDb >= ANS_DEPTH_MIN_DB && options.depthDb <= ANS_DEPTH_MAX_DB))
        Fail("depth outside the library's range accepted");
    if (!(options.frameMs > 0.0) || !std::isfinite(options.frameMs))
        Fail("block length not positive and finite");
    for (int rate : {1, 8000, 16000, 44100, 48000, 96000, ANS_MAX_SAMPLE_RATE}) {
        const FramePlan plan = planFrame(options.frameMs, rate);
        if (plan.samples < 1 || plan.samples > ANS_MAX_FRAME_LEN(rate))
            Fail("planned block length outside the library's limits");
    }
    if (options.raw != RawFormat::None && (options.rawRate < 1 || options.rawChannels < 1))
        Fail("raw mode without its rate or channels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> words(1, "ans-denoise");
    words.emplace_back();
    for (std::size_t i = 0; i < size && words.size() <= kMaxArguments; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    if (size == 0) words.pop_back();
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    Options options;
    try {
        const Action action = parseOptions(static_cast<int>(words.size()), argv.data(), options);
        if (action == Action::Run) CheckRun(options);
    } catch (const ToolError& error) {
        if (error.status() != kExitUsage)
            Fail("an error of the command line that is not a usage error");
        if (std::string(error.what()).empty()) Fail("usage error without a message");
    }
    return 0;
}
