#pragma once

// The fingerprint cases: configurations, the signal they process and the
// FNV-1a hash of every output bit, shared by the fingerprint test and by
// the native reference of the WebAssembly build's tests.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fft/pi.h"
#include "test_support.h"

namespace ans_test {

struct Fingerprint {
    int rate, frameLen, channels;
    float depth;
    float laterDepth;  // given to ansSet half-way; NaN for none
    uint64_t hash;
};

// Speech-like test signal: pink noise under amplitude-modulated tones that
// come and go, a different mix per channel.
inline std::vector<float> TestSignal(int rate, int samples, int channels) {
    std::vector<float> signal(static_cast<std::size_t>(samples) * channels);
    PinkNoise noise(static_cast<uint32_t>(rate + channels));
    for (int t = 0; t < samples; ++t) {
        const double time = static_cast<double>(t) / rate;
        const double syllable = std::sin(2.0 * kPi * 3.0 * time);
        const double voiced =
            (static_cast<int>(time * 2.0) % 2 == 1 && syllable > 0) ? syllable : 0.0;
        for (int c = 0; c < channels; ++c) {
            const double tone = std::sin(2.0 * kPi * (180.0 + 40.0 * c) * time) +
                                0.5 * std::sin(2.0 * kPi * (540.0 + 90.0 * c) * time);
            signal[static_cast<std::size_t>(t) * channels + c] =
                static_cast<float>(0.3 * voiced * tone) + 0.03f * noise.Next();
        }
    }
    return signal;
}

// The length of the signal each case hashes, in seconds.
inline constexpr double kFingerprintSeconds = 1.5;
inline constexpr double kSpeechFingerprintSeconds = 4.0;

// The values were produced by this implementation; regenerate them only for
// a deliberate change of the arithmetic.
inline constexpr Fingerprint kFingerprints[] = {
    {8000, 80, 1, -20.0f, NAN, 0x96e143a8afa7f77eull},
    {16000, 160, 2, -30.0f, -10.0f, 0x84c6c815bf69aa51ull},
    {48000, 480, 2, -60.0f, NAN, 0xbec9af58d6bc1923ull},
    {44100, 441, 3, -10.0f, -90.0f, 0x5eeae9ad804b8122ull},
    {16000, 256, 1, -25.0f, NAN, 0xf11a62bcf8a917b0ull},
    {32000, 1, 1, -20.0f, -40.0f, 0xce6df85f09912f07ull},
    {48000, 512, 4, -40.0f, -3.0f, 0xb06286525aa5ca3full},
    {2000, 512, 1, -20.0f, NAN, 0xf2ac35bddd06a4acull},
    {22050, 333, 2, -15.0f, -35.0f, 0x96a3885dfb72b52bull},
};

// Speech mode from the first block, or from half-way (after the default
// mode), over a signal long enough for the floor's sub-windows to turn over.
struct SpeechFingerprint {
    int rate, frameLen, channels;
    float depth;
    bool fromHalfWay;
    bool workers;
    uint64_t hash;
};

// Cases in pairs with and without workers share a hash. The values were
// produced by this implementation; regenerate them only for a deliberate
// change of speech mode's arithmetic.
inline constexpr SpeechFingerprint kSpeechFingerprints[] = {
    {8000, 80, 1, -20.0f, false, false, 0x9d9d755b975a6731ull},
    {16000, 160, 1, -20.0f, false, false, 0xbd31312db4b688bdull},
    {16000, 160, 2, -30.0f, true, false, 0x182868437762e889ull},
    {16000, 160, 2, -30.0f, true, true, 0x182868437762e889ull},
    {48000, 480, 1, -20.0f, false, false, 0xf1bd3eed0169551bull},
    {48000, 480, 3, -12.0f, false, false, 0xe779340b0091957full},
    {48000, 480, 3, -12.0f, false, true, 0xe779340b0091957full},
    {44100, 441, 2, -60.0f, true, false, 0x8f3f442bbe6a64dfull},
    {2000, 512, 1, -20.0f, false, false, 0x41b33fa58a222078ull},
    {8000, 1, 1, -20.0f, false, false, 0x2296a0257a617975ull},
};

}  // namespace ans_test
