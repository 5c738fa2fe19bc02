// The live tests' input: a recorded voice, twice, over steady white noise of
// each channel's own, framed by noise alone. The voice comes from a 16-bit
// mono WAV file; its rate becomes the fixture's rate.
#ifndef ANS_PLUGINS_TESTS_SPEECH_OVER_NOISE_H
#define ANS_PLUGINS_TESTS_SPEECH_OVER_NOISE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wav_file.h"

namespace ans_plugins {

struct SpeechOverNoise {
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<float> samples;  // interleaved
    // Per frame: noise alone, the voice well away (the first half second,
    // while the suppressor learns the noise, does not count).
    std::vector<bool> pause;
    size_t tailFrames = 0;  // noise alone at the end, past the last pause

    size_t frames() const { return pause.size(); }
};

SpeechOverNoise speechOverNoise(const Wav& voice, int32_t channels);

}  // namespace ans_plugins

#endif
