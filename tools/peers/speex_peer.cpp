/*
 * Runs SpeexDSP noise suppression on blocks of a fixed length, with one preprocessor state per
 * channel. Float input is rounded to 16 bits and regrouped by channel in planar_, processed there
 * in place, then scaled back and interleaved again.
 */
#include "speex_peer.h"

#include <algorithm>
#include <cmath>

namespace ans_peers {

spx_int16_t ToPcm16(float x) {
    // 1.0 gives 32767 and -1.0 gives -32767; the clamp matters for input beyond that range, which
    // would otherwise wrap in the cast.
    const long v = std::lrint(static_cast<double>(x) * 32767.0);
    return static_cast<spx_int16_t>(std::clamp(v, -32768L, 32767L));
}

SpeexPeer::SpeexPeer(int frameLen, int channels, int rate, int suppressDb)
    : frameLen_(frameLen), planar_(static_cast<std::size_t>(frameLen) * channels) {
    for (int ch = 0; ch < channels; ++ch) {
        SpeexPreprocessState* st = speex_preprocess_state_init(frameLen, rate);
        spx_int32_t on = 1;
        spx_int32_t depth = suppressDb;
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &depth);
        states_.push_back(st);
    }
}

SpeexPeer::~SpeexPeer() {
    for (SpeexPreprocessState* st : states_) speex_preprocess_state_destroy(st);
}

void SpeexPeer::ProcessPlanar(spx_int16_t* block) {
    // Channel ch starts at ch * frameLen_: with 160-sample blocks, the second channel begins at
    // index 160.
    for (std::size_t ch = 0; ch < states_.size(); ++ch)
        speex_preprocess_run(states_[ch], block + ch * frameLen_);
}

void SpeexPeer::ProcessInterleaved(const float* in, float* out) {
    const std::size_t c = states_.size();
    for (int i = 0; i < frameLen_; ++i)
        for (std::size_t ch = 0; ch < c; ++ch)
            planar_[ch * frameLen_ + i] = ToPcm16(in[i * c + ch]);
    ProcessPlanar(planar_.data());
    for (int i = 0; i < frameLen_; ++i)
        for (std::size_t ch = 0; ch < c; ++ch)
            out[i * c + ch] = planar_[ch * frameLen_ + i] / 32767.0f;
}

}  // namespace ans_peers
