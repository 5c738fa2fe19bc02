// Runs the built ans-denoise binary and captures what it printed.
#pragma once

#include <string>
#include <vector>

namespace testing_tools {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;  // standard output
    std::string err;  // standard error (with a terminal: everything printed)
};

// Runs ans-denoise with `args`, feeding `input` on standard input.
RunResult runTool(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& workDir = "");

// Runs ans-denoise with standard error (and output) on a pseudo-terminal.
RunResult runToolOnTerminal(const std::vector<std::string>& args);

}  // namespace testing_tools
