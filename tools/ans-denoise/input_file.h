// An audio file read through libsndfile, with messages that name the file.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace denoise {

class InputFile {
  public:
    explicit InputFile(const std::string& path);  // throws ToolError
    ~InputFile() { release(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const SF_INFO& info() const { return info_; }
    SNDFILE* handle() const { return file_; }
    // Reads up to `frames` frames; fewer means the end (or a damaged file).
    sf_count_t read(float* buffer, sf_count_t frames) {
        return sf_readf_float(file_, buffer, frames);
    }

    // Why reading ended before the input's end after `framesRead` frames:
    // a read error, or fewer frames than the header announces; empty when
    // the input was read to its end.
    std::string shortfall(uint64_t framesRead) const;

  private:
    void release();

    std::string path_;
    int fd_ = -1;  // read by libsndfile, which closes it
    SF_INFO info_ = {};
    SNDFILE* file_ = nullptr;
};

}  // namespace denoise
