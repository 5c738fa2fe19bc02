// Small audio files made inside the tests, and the reading back of results.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_tools {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

struct Audio {
    int rate = 0;
    int channels = 0;
    int format = 0;              // SF_FORMAT_* major | subtype
    std::vector<float> samples;  // interleaved
    int64_t frames() const {
        return channels ? static_cast<int64_t>(samples.size()) / channels : 0;
    }
    float at(int64_t frame, int channel) const { return samples[frame * channels + channel]; }
};

void writeAudio(const std::string& path, const Audio& audio);
// The same with a title and a comment tag, written byte for byte.
void writeTaggedAudio(const std::string& path, const Audio& audio, const std::string& title,
                      const std::string& comment);
Audio readAudio(const std::string& path);

// Deterministic test signals, interleaved, `frames` x `channels`.
std::vector<float> whiteNoise(int64_t frames, int channels, float rms, uint32_t seed);
void addTone(std::vector<float>& samples, int channels, int channel, double hz, int rate,
             float amplitude, int64_t from, int64_t to);

// A crude voice: syllables of 150 ms, 100 ms apart, each a harmonic
// complex of its own pitch; unlike a steady tone, it is not stationary.
void addVoice(std::vector<float>& samples, int channels, int channel, int rate, float amplitude,
              int64_t from, int64_t to);

// RMS in dB of one channel over frames [from, to).
double levelDb(const Audio& audio, int channel, int64_t from, int64_t to);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
std::vector<std::string> listDir(const std::string& path);  // sorted names

}  // namespace testing_tools
