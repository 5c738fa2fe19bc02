// Errors that end the processing of one file (or the whole run) with a
// message for the user and an exit status.
#pragma once

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace denoise {

constexpr int kExitProcessing = 1;     // a file could not be read, processed or written
constexpr int kExitUsage = 2;          // the command line is wrong
constexpr int kExitInterrupted = 130;  // Ctrl-C or SIGTERM: 128 + SIGINT, as shells report

class ToolError : public std::runtime_error {
  public:
    ToolError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// A processing error about one named file or stream.
inline ToolError fileError(const std::string& name, const std::string& what) {
    return ToolError(kExitProcessing, name + ": " + what);
}

// Why a write failed with errno `error`; a refusal by the process's
// file-size limit (EFBIG: SIGXFSZ is ignored, so the write fails instead of
// killing the tool) names the limit.
inline std::string writeErrorText(int error) {
    std::string reason = std::strerror(error);
    struct rlimit limit = {};
    if (error == EFBIG && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        reason +=
            ": the file-size limit (ulimit -f) is " + std::to_string(limit.rlim_cur) + " bytes";
    return reason;
}

}  // namespace denoise
