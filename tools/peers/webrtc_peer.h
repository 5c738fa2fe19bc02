#pragma once

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <memory>
#include <vector>

namespace ans_peers {

// WebRTC audio processing with only its noise suppression on, at one of its
// levels. Blocks must be 10 ms long (rate / 100 samples).
class WebrtcPeer {
  public:
    WebrtcPeer(int channels, int rate, webrtc::NoiseSuppression::Level level);

    // One block as separate channel arrays; false when the module refuses it.
    bool ProcessPlanar(const float* const* in, float* const* out);
    // One block of interleaved floats.
    bool ProcessInterleaved(const float* in, float* out);

  private:
    std::unique_ptr<webrtc::AudioProcessing> apm_;
    webrtc::StreamConfig config_;
    std::vector<std::vector<float>> in_, out_;
    std::vector<const float*> inPointers_;
    std::vector<float*> outPointers_;
};

}  // namespace ans_peers
