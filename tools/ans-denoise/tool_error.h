// Errors that end the processing of one file (or the whole run) with a
// message for the user and an exit status.
#pragma once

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

}  // namespace denoise
