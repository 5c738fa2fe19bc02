// One file of a batch, denoised by a child ans-denoise in single-file mode:
// a crash on a hostile file costs that file only, and the temporary output
// it leaves is removed.
#pragma once

#include <sys/types.h>

#include <string>

#include "denoise_file.h"
#include "options.h"
#include "reporter.h"

namespace denoise {

class FileProcess {
  public:
    // Starts the child; its standard error comes back through errorPipe().
    FileProcess(const FileJob& job, const Options& options);  // throws ToolError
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
