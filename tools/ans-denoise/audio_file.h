// Reading and writing audio files through libsndfile, with messages that
// name the file, and outputs that appear only once they are complete.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace denoise {

class InputFile {
  public:
    explicit InputFile(const std::string& path);  // throws ToolError
    ~InputFile() { sf_close(file_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const SF_INFO& info() const { return info_; }
    SNDFILE* handle() const { return file_; }
    // Reads up to `frames` frames; fewer means the end (or a damaged file).
    sf_count_t read(float* buffer, sf_count_t frames) {
        return sf_readf_float(file_, buffer, frames);
    }

  private:
    SF_INFO info_ = {};
    SNDFILE* file_ = nullptr;
};

// An output written to a temporary file beside `path` and renamed onto
// `path` by commit(); destroyed uncommitted, it removes the temporary file.
class OutputFile {
  public:
    OutputFile(const std::string& path, const SF_INFO& format);  // throws ToolError
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Copies title, artist, comment, ... as UTF-8 (see text_tags.h); returns
    // the names of the tags converted from Latin-1, empty when none was.
    std::string copyTextFrom(SNDFILE* input);
    void write(const float* buffer, sf_count_t frames);
    void commit();

  private:
    std::string path_;
    std::string tempPath_;
    SNDFILE* file_ = nullptr;
    int channels_;
    bool pcm16_;  // converted here, see pcm16.h
    std::vector<short> shorts_;
};

// The major format libsndfile writes for the extension of `path`, 0 when
// the extension names none.
int majorFormatFor(const std::string& path);

// The full SF_INFO format for an output of major format `major` holding the
// samples of `input`: the input's sample format, 32-bit float when asked,
// or the nearest one the output format can hold (then `notice` says so).
// Throws when `floatOutput` is asked of a format without float samples.
int outputFormat(const std::string& path, int major, const SF_INFO& input, bool floatOutput,
                 std::string& notice);

}  // namespace denoise
