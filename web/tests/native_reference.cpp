// The native side of the WebAssembly build's tests.
//
//   native_reference fingerprints DIR
//       writes DIR/fingerprints.json (the fingerprint cases of both modes,
//       without workers, with their hashes) and DIR/fingerprint-K.f32, the
//       input signal of case K;
//   native_reference process RATE CHANNELS FRAMELEN DEPTH MODE [BLOCK DEPTH2 MODE2]
//       runs the library on the raw interleaved floats of standard input,
//       block by block, and writes every output block to standard output;
//       with BLOCK, ansSet(DEPTH2) and ansSetMode(MODE2) come before block
//       BLOCK. A depth may be nan, inf or -inf.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "estimation/fingerprints.h"

using namespace ans_test;

namespace {

struct Case {
    int rate, frameLen, channels;
    float depth, laterDepth;
    const char* mode;
    bool speechFromHalfWay;
    uint64_t hash;
    double seconds;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Fingerprint& f : kFingerprints) {
        cases.push_back({f.rate, f.frameLen, f.channels, f.depth, f.laterDepth,
                         ANS_MODE_DEFAULT_NAME, false, f.hash, kFingerprintSeconds});
    }
    for (const SpeechFingerprint& f : kSpeechFingerprints) {
        if (f.workers) continue;
        cases.push_back({f.rate, f.frameLen, f.channels, f.depth, NAN,
                         f.fromHalfWay ? ANS_MODE_DEFAULT_NAME : ANS_MODE_SPEECH_NAME,
                         f.fromHalfWay, f.hash, kSpeechFingerprintSeconds});
    }
    return cases;
}

int Fingerprints(const std::string& dir) {
    std::FILE* list = std::fopen((dir + "/fingerprints.json").c_str(), "w");
    if (list == nullptr) return 1;
    std::fprintf(list, "[\n");
    int k = 0;
    for (const Case& f : Cases()) {
        const int blocks = static_cast<int>(f.seconds * f.rate) / f.frameLen;
        const std::vector<float> signal = TestSignal(f.rate, blocks * f.frameLen, f.channels);
        const std::string path = dir + "/fingerprint-" + std::to_string(k) + ".f32";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr ||
            std::fwrite(signal.data(), sizeof(float), signal.size(), out) != signal.size() ||
            std::fclose(out) != 0) {
            return 1;
        }
        std::fprintf(list,
                     "%s  {\"rate\": %d, \"frameLength\": %d, \"channels\": %d, \"depthDb\": %.9g, "
                     "\"laterDepthDb\": %s, \"mode\": \"%s\", \"speechFromHalfWay\": %s, "
                     "\"hash\": \"%016llx\"}",
                     k == 0 ? "" : ",\n", f.rate, f.frameLen, f.channels, f.depth,
                     std::isnan(f.laterDepth) ? "null" : std::to_string(f.laterDepth).c_str(),
                     f.mode, f.speechFromHalfWay ? "true" : "false",
                     static_cast<unsigned long long>(f.hash));
        ++k;
    }
    std::fprintf(list, "\n]\n");
    return std::fclose(list) == 0 ? 0 : 1;
}

int Process(int argc, char** argv) {
    const int rate = std::atoi(argv[2]), channels = std::atoi(argv[3]), frame = std::atoi(argv[4]);
    const long switchBlock = argc == 10 ? std::atol(argv[7]) : -1;
    auto engine = MakeEngine(frame, channels, rate, std::strtof(argv[5], nullptr));
    if (!engine || ansSetMode(engine.get(), std::atoi(argv[6])) != 0) return 1;
    std::vector<float> in(static_cast<std::size_t>(frame) * channels), out(in.size());
    for (long b = 0; std::fread(in.data(), sizeof(float), in.size(), stdin) == in.size(); ++b) {
        if (b == switchBlock) {
            ansSet(engine.get(), std::strtof(argv[8], nullptr));
            if (ansSetMode(engine.get(), std::atoi(argv[9])) != 0) return 1;
        }
        ansProcess(engine.get(), in.data(), out.data());
        if (std::fwrite(out.data(), sizeof(float), out.size(), stdout) != out.size()) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "fingerprints" && argc == 3) return Fingerprints(argv[2]);
    if (command == "process" && (argc == 7 || argc == 10)) return Process(argc, argv);
    std::fprintf(stderr,
                 "usage: %s fingerprints DIR\n"
                 "       %s process RATE CHANNELS FRAMELEN DEPTH MODE [BLOCK DEPTH2 MODE2]\n",
                 argv[0], argv[0]);
    return 2;
}
