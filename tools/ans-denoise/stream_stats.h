// What one processed stream reports in its summary line.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace denoise {

// Root-mean-square level over the finite samples of every channel (a NaN
// or infinity in a float input says nothing about its level).
class LevelMeter {
  public:
    void add(const float* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (!std::isfinite(samples[i])) continue;
            sum_ += static_cast<double>(samples[i]) * samples[i];
            ++count_;
        }
    }
    // dBFS, 0 for a full-scale square wave; -inf for digital silence.
    double dbfs() const {
        if (count_ == 0 || sum_ == 0.0) return -INFINITY;
        return 10.0 * std::log10(sum_ / static_cast<double>(count_));
    }

  private:
    double sum_ = 0.0;
    uint64_t count_ = 0;
};

struct StreamStats {
    std::string name;  // "IN -> OUT"
    uint64_t frames = 0;
    int channels = 0;
    int rate = 0;
    int frame = 0;
    float depthDb = 0.0f;
    int mode = 0;  // ANS_MODE_*; speech mode is named in the summary
    double wallSeconds = 0.0;
    LevelMeter input;
    LevelMeter output;
};

// "a.wav -> b.wav: 6.50 s, 1 ch, 16000 Hz, frame 160 (10 ms), depth -20 dB,
//  412x real time, level in -21.3 dBFS, out -27.9 dBFS"; in speech mode
//  "depth -20 dB speech mode, ..."
std::string formatSummary(const StreamStats& stats);

}  // namespace denoise
