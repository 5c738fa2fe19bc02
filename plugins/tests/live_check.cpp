// Helper for the live-graph tests, where a plugin runs inside a real audio
// server and its output comes back as a recording:
//   live_check fixture VOICE.wav OUT.wav CHANNELS
//       speech over noise (see speech_over_noise.h) as a 32-bit float file
//   live_check compare VOICE.wav REC.wav CHANNELS LATENCY DEPTH QUANTUM
//       finds where the fixture's stream starts in REC.wav, checks that from
//       there on the recording holds the library's own output, sample for
//       sample, that the stream is delayed by at least the plugin's LATENCY,
//       and that the noise in the pauses is down by DEPTH dB (within 3 dB)
// Both runs rebuild the fixture from VOICE.wav, so they agree on it.
//
// A live graph may run the plugin before the stream reaches it: the plugin
// then sees some whole server cycles (QUANTUM frames each) of silence first,
// which the library's output depends on. compare tries every such lead-in
// the recording allows and reports the one that reproduces it.
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "reference.h"
#include "speech_over_noise.h"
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

// The smallest offset d at which rec[d + t] == ref[t] for the first `frames`
// frames t; -1 when there is none.
long findStream(const Wav& rec, const std::vector<float>& ref, size_t C, size_t frames) {
    size_t first = 0;
    while (first < ref.size() && ref[first] == 0.0f) ++first;
    const size_t n = frames * C;
    for (size_t d = 0; d + frames <= rec.frames(); ++d) {
        if (rec.samples[d * C + first] != ref[first]) continue;
        size_t i = 0;
        while (i < n && rec.samples[d * C + i] == ref[i]) ++i;
        if (i == n) return static_cast<long>(d);
    }
    return -1;
}

// Where the recording parts from the library at the most plausible offset
// (the one matching the longest prefix), for the failure message.
void explainMismatch(const Wav& rec, const std::vector<float>& ref, size_t C) {
    size_t bestD = 0, bestLen = 0;
    for (size_t d = 0; d < rec.frames(); ++d) {
        const size_t n = std::min(ref.size(), (rec.frames() - d) * C);
        size_t i = 0;
        while (i < n && rec.samples[d * C + i] == ref[i]) ++i;
        if (i > bestLen) bestLen = i, bestD = d;
    }
    std::fprintf(stderr,
                 "no offset reproduces the library's output; longest match %zu frames at %zu",
                 bestLen / C, bestD);
    if (bestLen < ref.size() && bestD * C + bestLen < rec.samples.size()) {
        std::fprintf(stderr, ", then recording %.10g, library %.10g",
                     rec.samples[bestD * C + bestLen], static_cast<double>(ref[bestLen]));
    }
    std::fprintf(stderr, "\n");
}

// The library's output for the fixture after `lead` frames of silence,
// from the fixture's first frame on.
std::vector<float> afterSilence(const SpeechOverNoise& scene, size_t lead, float depth) {
    const auto C = static_cast<size_t>(scene.channels);
    std::vector<float> in(lead * C, 0.0f);
    in.insert(in.end(), scene.samples.begin(), scene.samples.end());
    std::vector<float> out = referenceOutput(in, scene.channels, scene.rate, depth);
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lead * C));
    return out;
}

int compare(char** argv) {
    const SpeechOverNoise scene = speechOverNoise(readWav(argv[0]), std::stoi(argv[2]));
    const Wav rec = readWav(argv[1]);
    const long latency = std::stol(argv[3]);
    const float depth = std::stof(argv[4]);
    const size_t quantum = std::stoul(argv[5]);
    const auto C = static_cast<size_t>(scene.channels);
    if (rec.rate != scene.rate || rec.channels != scene.channels) {
        return std::fprintf(stderr, "recording is %d Hz x %d, fixture %d Hz x %d\n", rec.rate,
                            rec.channels, scene.rate, scene.channels),
               1;
    }
    // Silence in gives silence out, so the lead-in ends before the
    // recording's first sound.
    size_t sound = 0;
    while (sound < rec.samples.size() && rec.samples[sound] == 0) ++sound;
    // The player may leave out the end of the trailing noise.
    const size_t frames = scene.frames() - scene.tailFrames;
    long d = -1;
    size_t lead = 0;
    for (; d < 0 && lead <= sound / C; lead += quantum) {
        d = findStream(rec, afterSilence(scene, lead, depth), C, frames);
    }
    if (d < 0) return explainMismatch(rec, afterSilence(scene, 0, depth), C), 1;
    const long lead0 = static_cast<long>(lead - quantum);
    std::printf(
        "%zu frames x %zu channels equal the library's output; the plugin ran %ld frames of "
        "silence first\n",
        frames, C, lead0);
    // The offset holds the lead-in, the plugin's latency and what the graph
    // adds (cycles between the plugin and the recorder).
    std::printf("delay %ld frames: %ld of the plugin, %ld added by the graph\n", d - lead0, latency,
                d - lead0 - latency);
    if (d - lead0 < latency) return std::fprintf(stderr, "shorter than the plugin's latency\n"), 1;
    double in = 0, out = 0;
    for (size_t t = 0; t < frames; ++t) {
        if (!scene.pause[t]) continue;
        for (size_t c = 0; c < C; ++c) {
            const double x = scene.samples[t * C + c], y = rec.samples[(d + t) * C + c];
            in += x * x;
            out += y * y;
        }
    }
    const double db = 10 * std::log10(out / in);
    std::printf("noise in pauses: %.1f dB (depth %.1f dB)\n", db, static_cast<double>(depth));
    if (!(std::fabs(db - depth) <= kDepthTolerance)) {
        return std::fprintf(stderr, "noise in pauses is not down by the depth\n"), 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    try {
        if (cmd == "fixture" && argc == 5) return fixture(argv + 2);
        if (cmd == "compare" && argc == 8) return compare(argv + 2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_check: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: see the comment at the top of live_check.cpp\n");
    return 2;
}
