/*
 * Feeds blocks to WebRTC's audio processing with noise suppression enabled. Interleaved input is
 * split into per-channel buffers, processed through pointer arrays set up once in the constructor,
 * and interleaved again on success.
 */
#include "webrtc_peer.h"

namespace ans_peers {

WebrtcPeer::WebrtcPeer(int channels, int rate, webrtc::NoiseSuppression::Level level)
    : apm_(webrtc::AudioProcessing::Create()),
      config_(rate, static_cast<std::size_t>(channels), false),
      in_(channels, std::vector<float>(config_.num_frames())),
      out_(channels, std::vector<float>(config_.num_frames())) {
    apm_->noise_suppression()->Enable(true);
    apm_->noise_suppression()->set_level(level);
    for (int ch = 0; ch < channels; ++ch) {
        // These point into the channel vectors' storage, so in_ and out_ must not be resized
        // afterwards.
        inPointers_.push_back(in_[ch].data());
        outPointers_.push_back(out_[ch].data());
    }
}

bool WebrtcPeer::ProcessPlanar(const float* const* in, float* const* out) {
    return apm_->ProcessStream(in, config_, config_, out) == 0;
}

bool WebrtcPeer::ProcessInterleaved(const float* in, float* out) {
    const std::size_t n = config_.num_frames(), c = in_.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t ch = 0; ch < c; ++ch) in_[ch][i] = in[i * c + ch];
    // On refusal the caller's out is left unwritten.
    if (!ProcessPlanar(inPointers_.data(), outPointers_.data())) return false;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t ch = 0; ch < c; ++ch) out[i * c + ch] = out_[ch][i];
    return true;
}

}  // namespace ans_peers
