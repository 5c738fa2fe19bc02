// One file of a batch, denoised by a child ans-denoise in single-file mode:
// a crash on a hostile file costs that file only, and the temporary output
// it leaves is removed.
#pragma once

#include <sys/types.h>

#include <string>

#include "denoise_file.h"
#include "options.h"
#include "reporter.h"
#include "tool_error.h"

namespace denoise {

// The system refused a new child for now (EAGAIN, ENOMEM: a process limit
// such as ulimit -u, or memory): the end of a running child may free what
// it lacks.
class StartRefused : public ToolError {
  public:
    using ToolError::ToolError;
};

class FileProcess {
  public:
    // Starts the child; its standard error comes back through errorPipe().
    // Throws StartRefused for a refusal that may pass, else ToolError.
    FileProcess(const FileJob& job, const Options& options);
    ~FileProcess();  // a child still running is killed and waited for
    FileProcess(const FileProcess&) = delete;
    FileProcess& operator=(const FileProcess&) = delete;

    const FileJob& job() const { return job_; }
    int errorPipe() const { return pipe_; }
    // Passes complete lines from the child to `reporter`; false at the end.
    bool relay(Reporter& reporter);
    void stop();  // SIGTERM: the child stops as on Ctrl-C
    // Waits for the child; returns its exit status, reporting a crash.
    int finish(Reporter& reporter);

  private:
    FileJob job_;
    pid_t pid_ = -1;
    int pipe_ = -1;
    std::string pending_;  // a line not yet complete
};

}  // namespace denoise
