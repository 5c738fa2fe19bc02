// Helper for the host tests:
//   plugin_check fixture OUT.wav RATE CHANNELS SECONDS pcm16|float
//   plugin_check latency LADSPA.so LABEL RATE   prints the reported latency
//   plugin_check compare IN.wav HOST.wav SKIP FORMAT DEPTH ACTIVATED MODE
// compare runs the library itself over IN.wav (10 ms blocks, lag removed;
// the engine created at depth ACTIVATED, then set to DEPTH, as a host that
// sets controls after activate does, and in MODE, default or speech, from
// the first block) and checks that HOST.wav, from frame SKIP on, holds the
// same samples in the host's FORMAT (see hostMayWrite).
#include <ans.h>
#include <dlfcn.h>
#include <ladspa.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "reference.h"
#include "test_signal.h"
#include "wav_file.h"

using namespace ans_plugins;

namespace {

int fixture(char** argv) {
    Wav wav;
    wav.rate = std::stoi(argv[1]);
    wav.channels = std::stoi(argv[2]);
    wav.isFloat = std::string(argv[4]) == "float";
    wav.bits = wav.isFloat ? 32 : 16;
    const std::vector<float> x =
        noisySignal(wav.rate, wav.channels, static_cast<size_t>(std::stod(argv[3]) * wav.rate));
    wav.samples.assign(x.begin(), x.end());
    writeWav(argv[0], wav);
    return 0;
}

int latency(char** argv) {
    void* lib = dlopen(argv[0], RTLD_NOW);
    auto* entry =
        lib ? reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(lib, "ladspa_descriptor"))
            : nullptr;
    if (!entry) return std::fprintf(stderr, "cannot load %s: %s\n", argv[0], dlerror()), 1;
    for (unsigned long i = 0; const LADSPA_Descriptor* d = entry(i); ++i) {
        if (std::strcmp(d->Label, argv[1])) continue;
        LADSPA_Handle h = d->instantiate(d, std::stoul(argv[2]));
        if (!h) return std::fprintf(stderr, "instantiate failed\n"), 1;
        LADSPA_Data value = -1;
        for (unsigned long p = 0; p < d->PortCount; ++p) {
            if (std::strcmp(d->PortNames[p], "latency") == 0) d->connect_port(h, p, &value);
        }
        d->activate(h);
        d->run(h, 0);
        d->cleanup(h);
        std::printf("%.0f\n", static_cast<double>(value));
        return 0;
    }
    return std::fprintf(stderr, "no plugin labelled %s\n", argv[1]), 1;
}

// The host's sample format on the way out of the plugin, as in its output
// file, for a plugin output x. Each host has its own conversion:
//   float         ffmpeg, lv2file: the float itself
//   int32-trunc   sox: 32-bit integers, truncated toward zero
//   int16-floor   applyplugin: 16-bit, rounded down; its conversion is not
//                 exact near a step, so x within 2^-10 of one may land on it
bool hostMayWrite(double got, float x, const std::string& format) {
    if (format == "float") return got == x;
    if (format == "int32-trunc") {
        const double full = 2147483648.0;
        return got == std::fmin(std::fmax(std::trunc(x * full), -full), full - 1) / full;
    }
    if (format == "int16-floor") {
        const double scaled = std::fmin(std::fmax(x * 32768.0, -32768.0), 32767.0);
        const double step = std::nearbyint(scaled);
        return got * 32768.0 == std::floor(scaled) ||
               (std::fabs(scaled - step) < 1.0 / 1024 && got * 32768.0 == step);
    }
    throw std::runtime_error("unknown format " + format);
}

int compare(char** argv) {
    const Wav in = readWav(argv[0]), host = readWav(argv[1]);
    const size_t skip = std::stoul(argv[2]);
    const std::string format = argv[3];
    const float depth = std::stof(argv[4]), activated = std::stof(argv[5]);
    const std::string modeName = argv[6];
    const int32_t mode = modeNamed(modeName);
    if (host.rate != in.rate || host.channels != in.channels) {
        return std::fprintf(stderr, "host output is %d Hz x %d, input %d Hz x %d\n", host.rate,
                            host.channels, in.rate, in.channels),
               1;
    }
    if (host.frames() < in.frames()) {
        return std::fprintf(stderr, "host output has %zu frames, want %zu\n", host.frames(),
                            in.frames()),
               1;
    }
    const std::vector<float> samples(in.samples.begin(), in.samples.end());
    const std::vector<float> ref =
        referenceOutput(samples, in.channels, in.rate, activated, {{0, depth}}, {{0, mode}});
    const size_t C = static_cast<size_t>(in.channels), n = (in.frames() - skip) * C;
    double energy = 0;
    for (size_t i = 0; i < n; ++i) {
        energy += static_cast<double>(ref[i]) * ref[i];
        if (!hostMayWrite(host.samples[skip * C + i], ref[i], format)) {
            std::fprintf(stderr, "frame %zu channel %zu: host %.10g, library %.10g\n", i / C, i % C,
                         host.samples[skip * C + i], static_cast<double>(ref[i]));
            return 1;
        }
    }
    if (energy == 0) return std::fprintf(stderr, "the library's output is silent\n"), 1;
    std::printf("%zu frames x %zu channels equal the library's output in %s mode\n", n / C, C,
                modeName.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    try {
        if (cmd == "fixture" && argc == 7) return fixture(argv + 2);
        if (cmd == "latency" && argc == 5) return latency(argv + 2);
        if (cmd == "compare" && argc == 9) return compare(argv + 2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plugin_check: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: see the comment at the top of plugin_check.cpp\n");
    return 2;
}
