#include "stream_adapter.h"

#include <algorithm>
#include <cstring>

namespace ans_plugins {

int32_t modeOfToggle(float control) {
    return control > 0.0f ? ANS_MODE_SPEECH : ANS_MODE_DEFAULT;
}

int32_t blockLength(int32_t sampleRate) {
    if (sampleRate <= 0 || sampleRate > ANS_MAX_SAMPLE_RATE) return 0;
    return ansFrameLenForMs(sampleRate, ANS_DEFAULT_FRAME_MS);
}

StreamAdapter::StreamAdapter(int32_t sampleRate, int32_t channels)
    : rate_(sampleRate),
      channels_(static_cast<uint32_t>(std::max(channels, 1))),
      frame_(static_cast<uint32_t>(std::max(blockLength(sampleRate), 1))),
      input_(frame_ * channels_),
      output_(frame_ * channels_) {
    if (blockLength(sampleRate) > 0) restart(ANS_DEPTH_DEFAULT_DB);
}

StreamAdapter::~StreamAdapter() {
    ansRelease(engine_);
}

void StreamAdapter::restart(float controlDb, float modeToggle) {
    ansRelease(engine_);
    control_ = controlDb;
    mode_ = modeOfToggle(modeToggle);
    engine_ =
        ansInit(static_cast<int32_t>(frame_), static_cast<int32_t>(channels_), rate_, controlDb, 0);
    ansSetMode(engine_, mode_);
    std::fill(input_.begin(), input_.end(), 0.0f);
    std::fill(output_.begin(), output_.end(), 0.0f);
    fill_ = 0;
}

void StreamAdapter::setDepth(float controlDb) {
    // Bit for bit, so that a NaN that stays does not call again every run.
    if (std::memcmp(&controlDb, &control_, sizeof controlDb) == 0) return;
    control_ = controlDb;
    ansSet(engine_, controlDb);
}

void StreamAdapter::setMode(float modeToggle) {
    const int32_t mode = modeOfToggle(modeToggle);
    if (mode == mode_) return;
    mode_ = mode;
    ansSetMode(engine_, mode);
}

void StreamAdapter::run(const float* const* in, float* const* out, uint32_t n) {
    const uint32_t C = channels_;
    for (uint32_t done = 0; done < n;) {
        const uint32_t k = std::min(n - done, frame_ - fill_);
        // Read the whole chunk before writing any output: in and out may alias.
        for (uint32_t c = 0; c < C; ++c) {
            float* dst = &input_[fill_ * C + c];
            for (uint32_t i = 0; i < k; ++i) dst[i * C] = in[c] ? in[c][done + i] : 0.0f;
        }
        // Sample fill_ + i leaves as output_[fill_ + i + 1] of the previous block...
        for (uint32_t c = 0; c < C; ++c) {
            if (!out[c]) continue;
            for (uint32_t i = 0; i + 1 < k; ++i)
                out[c][done + i] = output_[(fill_ + i + 1) * C + c];
        }
        fill_ += k;
        if (fill_ == frame_) {
            ansProcess(engine_, input_.data(), output_.data());
            fill_ = 0;
        }
        // ...and the chunk's last sample, when it completes a block, as the
        // first sample of the block just processed.
        for (uint32_t c = 0; c < C; ++c) {
            if (out[c]) out[c][done + k - 1] = output_[fill_ * C + c];
        }
        done += k;
    }
}

}  // namespace ans_plugins
