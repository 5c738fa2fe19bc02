// Helper for the live-graph tests, where a plugin runs inside a real audio
// server and its output comes back as a recording:
//   live_check fixture VOICE.wav OUT.wav CHANNELS
//       speech over noise (see speech_over_noise.h) as a 32-bit float file
//   live_check compare VOICE.wav REC.wav CHANNELS LATENCY DEPTH QUANTUM LATE [MODE]
//       REC.wav holds 2 x CHANNELS channels from one recorder: the plugin's
//       output, then its input. Checks that the input carries the fixture,
//       that the output holds the library's own output for that input,
//       sample for sample, delayed by at least the plugin's LATENCY (the
//       delay and what the graph adds to it are printed), and that the noise
//       in the fixture's pauses is down by DEPTH dB (within 3 dB). MODE,
//       default or speech (default: default), is the library's mode; in
//       speech mode the noise in the pauses is printed, not checked.
// Both runs rebuild the fixture from VOICE.wav, so they agree on it.
//
// A live graph may run the plugin before the stream reaches it: the plugin
// then sees some whole server cycles (QUANTUM frames each) of silence first,
// which the library's output depends on. compare tries every such lead-in
// the recording allows, with the recorder started up to LATE seconds after
// the plugin, and reports the one that reproduces it.
#include <ans.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "reference.h"
#include "speech_over_noise.h"
#include "stream_adapter.h"
#include "wav_file.h"

using namespace ans_plugins;

namespace {

constexpr double kDepthTolerance = 3.0;

int fixture(char** argv) {
    const SpeechOverNoise scene = speechOverNoise(readWav(argv[0]), std::stoi(argv[2]));
    Wav wav;
    wav.rate = scene.rate;
    wav.channels = scene.channels;
    wav.samples.assign(scene.samples.begin(), scene.samples.end());
    writeWav(argv[1], wav);
    return 0;
}

// Channels [from, from + count) of a recording, as floats.
std::vector<float> channelsOf(const Wav& wav, size_t from, size_t count) {
    std::vector<float> part;
    for (size_t t = 0; t < wav.frames(); ++t) {
        for (size_t c = from; c < from + count; ++c) {
            part.push_back(
                static_cast<float>(wav.samples[t * static_cast<size_t>(wav.channels) + c]));
        }
    }
    return part;
}

// The smallest offset d (in frames) at which rec[d + t] == ref[t] for the
// frames t in [from, to); -1 when there is none.
long findStream(const std::vector<float>& rec, const std::vector<float>& ref, size_t C, size_t from,
                size_t to) {
    size_t first = from * C;
    while (first < to * C && ref[first] == 0.0f) ++first;
    for (size_t d = 0; (d + to) * C <= rec.size(); ++d) {
        if (rec[d * C + first] != ref[first]) continue;
        size_t i = from * C;
        while (i < to * C && rec[d * C + i] == ref[i]) ++i;
        if (i == to * C) return static_cast<long>(d);
    }
    return -1;
}

// The library's output for `lead` frames of silence and then frames
// [at, at + frames) of the input, from frame `at` on.
std::vector<float> afterSilence(const std::vector<float>& input, size_t C, int32_t rate, size_t at,
                                size_t frames, size_t lead, float depth, int32_t mode) {
    std::vector<float> in(lead * C, 0.0f);
    in.insert(in.end(), input.begin() + static_cast<std::ptrdiff_t>(at * C),
              input.begin() + static_cast<std::ptrdiff_t>((at + frames) * C));
    std::vector<float> out =
        referenceOutput(in, static_cast<int32_t>(C), rate, depth, {}, {{0, mode}});
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lead * C));
    return out;
}

int compare(char** argv, int32_t mode) {
    const SpeechOverNoise scene = speechOverNoise(readWav(argv[0]), std::stoi(argv[2]));
    const Wav rec = readWav(argv[1]);
    const long latency = std::stol(argv[3]);
    const float depth = std::stof(argv[4]);
    const size_t quantum = std::stoul(argv[5]);
    const auto rate = static_cast<size_t>(scene.rate);
    const size_t late = std::stoul(argv[6]) * rate;
    const auto C = static_cast<size_t>(scene.channels);
    if (rec.rate != scene.rate || rec.channels != 2 * scene.channels) {
        return std::fprintf(stderr, "recording is %d Hz x %d, want %d Hz x %d\n", rec.rate,
                            rec.channels, scene.rate, 2 * scene.channels),
               1;
    }
    const std::vector<float> out = channelsOf(rec, 0, C), in = channelsOf(rec, C, C);

    // The input must carry the fixture; its first cycles may be missing on
    // some channels (links come up one by one), and the player may leave out
    // the end of the trailing noise.
    const size_t frames = scene.frames() - scene.tailFrames;
    const long at = findStream(in, scene.samples, C, std::min(rate / 2, frames), frames);
    if (at < 0) return std::fprintf(stderr, "the plugin's input is not the fixture\n"), 1;
    size_t start = 0;  // the input's first sound: the stream reaches the plugin
    while (start < in.size() && in[start] == 0.0f) ++start;
    start /= C;
    const size_t length = static_cast<size_t>(at) + frames - start;

    // Silence in gives silence out, so the lead-in ends before the output's
    // first sound, unless the recorder started late, by at most `late` frames.
    size_t sound = 0;
    while (sound < out.size() && out[sound] == 0.0f) ++sound;
    // The end of a reference depends on its zero padding, so each runs on
    // more input than it is compared over; a few blocks rule out a lead-in
    // cheaply.
    const size_t margin = std::min(rate / 10, in.size() / C - start - length);
    const size_t probe = std::min<size_t>(8 * static_cast<size_t>(blockLength(scene.rate)), length);
    long d = -1;
    size_t lead = 0;
    for (; d < 0 && lead <= sound / C + late; lead += quantum) {
        const auto ref = [&](size_t n) {
            return afterSilence(in, C, scene.rate, start, n, lead, depth, mode);
        };
        if (findStream(out, ref(probe + margin), C, 0, probe) >= 0)
            d = findStream(out, ref(length + margin), C, 0, length);
    }
    if (d < 0) {
        return std::fprintf(stderr, "no lead-in and offset reproduce the library's output\n"), 1;
    }
    std::printf(
        "%zu frames x %zu channels equal the library's output for the plugin's input; the plugin "
        "ran %zu frames of silence first\n",
        length, C, lead - quantum);
    const long delay = d - static_cast<long>(start);
    std::printf("delay %ld frames: %ld of the plugin, %ld added by the graph\n", delay, latency,
                delay - latency);
    if (delay < latency) return std::fprintf(stderr, "shorter than the plugin's latency\n"), 1;

    double noiseIn = 0, noiseOut = 0;
    for (size_t t = 0; t < frames; ++t) {
        if (!scene.pause[t]) continue;
        for (size_t c = 0; c < C; ++c) {
            const double x = scene.samples[t * C + c];
            const double y = out[(static_cast<size_t>(at + delay) + t) * C + c];
            noiseIn += x * x;
            noiseOut += y * y;
        }
    }
    const double db = 10 * std::log10(noiseOut / noiseIn);
    std::printf("noise in pauses: %.1f dB (depth %.1f dB)\n", db, static_cast<double>(depth));
    // Speech mode does not promise the depth in pauses (ans.h): its output
    // is checked against the library's, bit for bit, above.
    if (mode == ANS_MODE_DEFAULT && !(std::fabs(db - depth) <= kDepthTolerance)) {
        return std::fprintf(stderr, "noise in pauses is not down by the depth\n"), 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    try {
        if (cmd == "fixture" && argc == 5) return fixture(argv + 2);
        if (cmd == "compare" && (argc == 9 || argc == 10))
            return compare(argv + 2, modeNamed(argc == 10 ? argv[9] : ANS_MODE_DEFAULT_NAME));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_check: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: see the comment at the top of live_check.cpp\n");
    return 2;
}
