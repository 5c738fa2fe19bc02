// Reading and writing the WAV files the host tests exchange: 16-bit and
// 32-bit PCM, 32-bit float, plain or WAVE_FORMAT_EXTENSIBLE headers.
#ifndef ANS_PLUGINS_TESTS_WAV_FILE_H
#define ANS_PLUGINS_TESTS_WAV_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace ans_plugins {

struct Wav {
    int32_t rate = 0;
    int32_t channels = 0;
    int bits = 32;  // PCM sample width (16 or 32), or 32 for float
    bool isFloat = true;
    std::vector<double> samples;  // interleaved, full scale 1.0, read exactly

    size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Throw std::runtime_error on a file they cannot read or write. Writing
// rounds PCM to nearest and clips; samples are float values already.
Wav readWav(const std::string& path);
void writeWav(const std::string& path, const Wav& wav);

}  // namespace ans_plugins

#endif
