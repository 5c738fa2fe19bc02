// An output written to a temporary file beside its final name and renamed
// onto it only once known complete; destroyed uncommitted, it removes the
// temporary file.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace denoise {

class OutputFile {
  public:
    // `format` as chosen by outputFormat() (output_format.h).
    OutputFile(const std::string& path, const SF_INFO& format);  // throws ToolError
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Copies title, artist, comment, ... as UTF-8 (see text_tags.h); returns
    // the names of the tags converted from Latin-1, empty when none was.
    std::string copyTextFrom(SNDFILE* input);
    void write(const float* buffer, sf_count_t frames);
    // Finishes the file, flushes it to disk, reads it back (it must open and
    // hold every frame written) and renames it onto the final name.
    void commit();

  private:
    void finish();
    void verify();

    std::string path_;
    std::string tempPath_;
    int fd_ = -1;  // from the exclusive create; never reopened by name
    SNDFILE* file_ = nullptr;
    int channels_;
    int bits_;  // integer samples rounded here (pcm_rounding.h), else 0
    std::vector<int> ints_;
    uint64_t frames_ = 0;
    bool committed_ = false;
};

// Removes the temporary files that process `pid` left beside `path` (a
// child that crashed while writing it).
void removeTemporaries(const std::string& path, pid_t pid);

}  // namespace denoise
