/*
 * Synthesises noise with gated tone pairs from a fixed random seed, computing each sample directly
 * from its frame time and channel.
 */
#include "test_signal.h"

#include <cmath>

#include "test_random.h"

namespace ans_plugins {

std::vector<float> noisySignal(int32_t rate, int32_t channels, size_t frames) {
    const double pi = 3.14159265358979323846;
    std::vector<float> out(frames * static_cast<size_t>(channels));
    ans_test::TestRandom random(0x2545f491u);
    for (size_t t = 0; t < frames; ++t) {
        const double seconds = static_cast<double>(t) / rate;
        // Quarter seconds alternate, starting without tone: 0 to 0.25 s is noise alone, 0.25 to
        // 0.5 s has the burst.
        const bool burst = static_cast<long>(seconds * 4) % 2 == 1;
        for (int32_t c = 0; c < channels; ++c) {
            const double noise = (random.Unit() - 0.5) * 0.1;
            // Channel 0 gets 300 and 750 Hz, channel 1 gets 600 and 1500 Hz.
            const double f = 300.0 * (c + 1);
            const double tone = burst ? 0.2 * std::sin(2 * pi * f * seconds) +
                                            0.1 * std::sin(2 * pi * 2.5 * f * seconds)
                                      : 0.0;
            out[t * channels + c] =
                static_cast<float>(std::round((noise + tone) * 32768.0) / 32768.0);
        }
    }
    return out;
}

}  // namespace ans_plugins
