/*
 * Builds a test signal from one mono voice recording, mixed twice into noise, and marks the frames
 * that count as pauses. One pass over the frames fills the samples and the pause flags together,
 * so the two stay aligned. The random seed is fixed, and noise is drawn per frame and then per
 * channel.
 */
#include "speech_over_noise.h"

#include <cmath>
#include <stdexcept>

#include "test_random.h"

namespace ans_plugins {

SpeechOverNoise speechOverNoise(const Wav& voice, int32_t channels) {
    if (voice.channels != 1 || voice.rate <= 0) throw std::runtime_error("voice must be mono");
    SpeechOverNoise s;
    s.rate = voice.rate;
    s.channels = channels;
    const auto second = static_cast<size_t>(voice.rate), talk = voice.frames();
    // With a rate of 8000 and 16000 voice frames, the copies start at 8000 and 32000, and the
    // total is 60000 frames.
    const size_t starts[] = {second, talk + 2 * second};
    const size_t learn = second / 2, after = second / 20;  // the voice's release
    s.tailFrames = second / 2;
    const size_t frames = 2 * talk + 3 * second + s.tailFrames;
    s.samples.resize(frames * static_cast<size_t>(channels));
    s.pause.assign(frames, false);
    ans_test::TestRandom random(0x9e3779b9u);
    for (size_t t = 0; t < frames; ++t) {
        double speech = 0;
        bool near = t < learn || t >= frames - s.tailFrames;
        for (const size_t at : starts) {
            if (t >= at && t < at + talk) speech = voice.samples[t - at];
            near = near || (t >= at && t < at + talk + after);
        }
        // In that example the pauses are 4000 to 8000, 24400 to 32000 and 48400 to 56000, ends
        // excluded.
        s.pause[t] = !near;
        for (int32_t c = 0; c < channels; ++c) {
            const double noise = (random.Unit() - 0.5) * 0.06;
            // The voice is 1.0 on channel 0 and 0.75 on channel 1; the noise is not scaled.
            const double gain = 1.0 - 0.25 * c;
            s.samples[t * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(gain * speech + noise);
        }
    }
    return s;
}

}  // namespace ans_plugins
