#pragma once

#include <speex/speex_preprocess.h>

#include <cstdint>
#include <vector>

namespace ans_peers {

// SpeexDSP's preprocessor with denoising on (every other stage off), one
// state per channel, so a multichannel stream is run channel by channel.
class SpeexPeer {
  public:
    // suppressDb is the preprocessor's noise-suppression setting (e.g. -15).
    SpeexPeer(int frameLen, int channels, int rate, int suppressDb);
    ~SpeexPeer();
    SpeexPeer(const SpeexPeer&) = delete;
    SpeexPeer& operator=(const SpeexPeer&) = delete;

    // One block of 16-bit samples, channel after channel, processed in place.
    void ProcessPlanar(spx_int16_t* block);
    // One block of interleaved floats in [-1, 1]: rounded to 16 bits,
    // processed and scaled back.
    void ProcessInterleaved(const float* in, float* out);

  private:
    int frameLen_;
    std::vector<SpeexPreprocessState*> states_;
    std::vector<spx_int16_t> planar_;
};

// The 16-bit sample nearest to x * 32767, saturated.
spx_int16_t ToPcm16(float x);

}  // namespace ans_peers
