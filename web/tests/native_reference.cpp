// The native side of the WebAssembly build's tests.
//
//   native_reference fingerprints DIR
//       writes DIR/fingerprints.json (the fingerprint cases with their
//       hashes) and DIR/fingerprint-K.f32, the input signal of case K;
//   native_reference process RATE CHANNELS FRAMELEN DEPTH [BLOCK DEPTH2]
//       runs the library on the raw interleaved floats of standard input,
//       block by block, and writes every output block to standard output;
//       with BLOCK and DEPTH2, ansSet(DEPTH2) comes before block BLOCK.
//       DEPTH may be nan, inf or -inf.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "estimation/fingerprints.h"

using namespace ans_test;

namespace {

bool WriteFloats(std::FILE* file, const std::vector<float>& data) {
    return std::fwrite(data.data(), sizeof(float), data.size(), file) == data.size();
}

int Fingerprints(const std::string& dir) {
    std::FILE* list = std::fopen((dir + "/fingerprints.json").c_str(), "w");
    if (list == nullptr) return 1;
    std::fprintf(list, "[\n");
    int k = 0;
    for (const Fingerprint& f : kFingerprints) {
        const int blocks = (3 * f.rate / 2) / f.frameLen;
        const std::vector<float> signal = TestSignal(f.rate, blocks * f.frameLen, f.channels);
        std::FILE* out =
            std::fopen((dir + "/fingerprint-" + std::to_string(k) + ".f32").c_str(), "wb");
        if (out == nullptr || !WriteFloats(out, signal) || std::fclose(out) != 0) return 1;
        std::fprintf(list,
                     "%s  {\"rate\": %d, \"frameLength\": %d, \"channels\": %d, \"depthDb\": %.9g, "
                     "\"laterDepthDb\": %s, \"hash\": \"%016llx\"}",
                     k == 0 ? "" : ",\n", f.rate, f.frameLen, f.channels, f.depth,
                     std::isnan(f.laterDepth) ? "null" : std::to_string(f.laterDepth).c_str(),
                     static_cast<unsigned long long>(f.hash));
        ++k;
    }
    std::fprintf(list, "\n]\n");
    return std::fclose(list) == 0 ? 0 : 1;
}

int Process(int argc, char** argv) {
    const int rate = std::atoi(argv[2]), channels = std::atoi(argv[3]), frame = std::atoi(argv[4]);
    const long switchBlock = argc == 8 ? std::atol(argv[6]) : -1;
    auto engine = MakeEngine(frame, channels, rate, std::strtof(argv[5], nullptr));
    if (!engine) return 1;
    std::vector<float> in(static_cast<std::size_t>(frame) * channels), out(in.size());
    for (long b = 0; std::fread(in.data(), sizeof(float), in.size(), stdin) == in.size(); ++b) {
        if (b == switchBlock) ansSet(engine.get(), std::strtof(argv[7], nullptr));
        ansProcess(engine.get(), in.data(), out.data());
        if (!WriteFloats(stdout, out)) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "fingerprints" && argc == 3) return Fingerprints(argv[2]);
    if (command == "process" && (argc == 6 || argc == 8)) return Process(argc, argv);
    std::fprintf(stderr,
                 "usage: %s fingerprints DIR\n"
                 "       %s process RATE CHANNELS FRAMELEN DEPTH [BLOCK DEPTH2]\n",
                 argv[0], argv[0]);
    return 2;
}
