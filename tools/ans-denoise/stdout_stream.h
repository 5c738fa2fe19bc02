// Samples written to standard output as they come: the raw streams' bytes
// and a WAV stream (`ans-denoise ... -`), whose header cannot be rewritten
// at the end on a pipe and so announces the streaming placeholder length
// 0xFFFFFFFF, as other streaming writers do; readers take the data to the
// end of the stream.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace denoise {

extern const char* const kStandardOutput;  // "standard output", for messages

// Writes all of `buffer`; throws ToolError naming standard output.
void writeStandardOutput(const uint8_t* buffer, size_t size);

// Little-endian samples of SF_FORMAT_PCM_16, PCM_24 (rounded by
// pcm_rounding.h) or FLOAT: 2, 3 or 4 bytes each.
size_t encodedBytes(int subtype);
void encodeLittleEndian(int subtype, const float* samples, uint8_t* bytes, size_t count);

// A WAV file of `channels` at `rate` in `subtype` (PCM_16, PCM_24, FLOAT)
// on standard output: the header at once, then every block as it is given.
class WavStreamWriter {
  public:
    WavStreamWriter(int channels, int rate, int subtype);  // throws ToolError
    void write(const float* samples, sf_count_t frames);

  private:
    int channels_;
    int subtype_;
    std::vector<uint8_t> bytes_;
};

}  // namespace denoise
