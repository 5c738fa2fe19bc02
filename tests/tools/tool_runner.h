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

// ans-denoise started in the background with standard input on /dev/null
// and standard error in the file `errPath`; the descriptors in `closed` are
// closed before it starts.
class BackgroundTool {
  public:
    BackgroundTool(const std::vector<std::string>& args, const std::string& errPath,
                   const std::vector<int>& closed = {});
    ~BackgroundTool();  // kills it if still running
    BackgroundTool(const BackgroundTool&) = delete;
    BackgroundTool& operator=(const BackgroundTool&) = delete;
    void signal(int number);
    int wait();  // the exit status, as RunResult::status
    int pid() const { return pid_; }

  private:
    int pid_;
    bool done_ = false;
    int status_ = -1;
};

}  // namespace testing_tools
