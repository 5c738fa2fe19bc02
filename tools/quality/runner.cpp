// ans-quality-runner [--mode default|speech] SYSTEM SETTING RATE CHANNELS BLOCK IN OUT
// Runs one noise suppressor over a raw stream of interleaved 32-bit floats
// (IN) and writes what comes out (OUT), block by block, as a live stream
// would see it. The input is followed by silence up to four whole blocks
// past its end, so that every delayed sample comes out; finding the delay
// is left to the caller.
//   ans     SETTING = depth in dB, any BLOCK the engine accepts; --mode picks
//           the engine's mode (default unless given; ans only)
//   speex   SETTING = the preprocessor's suppression in dB, any BLOCK
//   webrtc  SETTING = moderate | high | veryhigh, BLOCK = RATE / 100
// ans-quality-runner largest RATE prints the longest block ans takes at RATE;
// ans-quality-runner block RATE MS the block of MS milliseconds at RATE, by
// the rule every face of ans uses.
#include <ans.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef ANS_QUALITY_SPEEX
#include "speex_peer.h"
#endif
#ifdef ANS_QUALITY_WEBRTC
#include "webrtc_peer.h"
#endif

namespace {

using BlockFn = std::function<bool(const float*, float*)>;

int fail(const char* what) {
    std::fprintf(stderr, "ans-quality-runner: %s\n", what);
    return 1;
}

BlockFn makeAns(const std::string& setting, int mode, int rate, int channels, int block) {
    std::shared_ptr<void> ns(
        ansInit(block, channels, rate, std::strtof(setting.c_str(), nullptr), 0),
        [](void* h) { ansRelease(static_cast<ansHandle>(h)); });
    if (!ns.get() || ansSetMode(static_cast<ansHandle>(ns.get()), mode) != 0) return nullptr;
    return [ns](const float* in, float* out) {
        ansProcess(static_cast<ansHandle>(ns.get()), in, out);
        return true;
    };
}

BlockFn makeSpeex([[maybe_unused]] const std::string& setting, [[maybe_unused]] int rate,
                  [[maybe_unused]] int channels, [[maybe_unused]] int block) {
#ifdef ANS_QUALITY_SPEEX
    auto peer =
        std::make_shared<ans_peers::SpeexPeer>(block, channels, rate, std::atoi(setting.c_str()));
    return [peer](const float* in, float* out) {
        peer->ProcessInterleaved(in, out);
        return true;
    };
#else
    return nullptr;
#endif
}

BlockFn makeWebrtc([[maybe_unused]] const std::string& setting, [[maybe_unused]] int rate,
                   [[maybe_unused]] int channels, [[maybe_unused]] int block) {
#ifdef ANS_QUALITY_WEBRTC
    using Level = webrtc::NoiseSuppression::Level;
    Level level;
    if (setting == "moderate")
        level = webrtc::NoiseSuppression::kModerate;
    else if (setting == "high")
        level = webrtc::NoiseSuppression::kHigh;
    else if (setting == "veryhigh")
        level = webrtc::NoiseSuppression::kVeryHigh;
    else
        return nullptr;
    if (block * 100 != rate) return nullptr;
    auto peer = std::make_shared<ans_peers::WebrtcPeer>(channels, rate, level);
    return [peer](const float* in, float* out) { return peer->ProcessInterleaved(in, out); };
#else
    return nullptr;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    int mode = -1;  // none given
    if (argc > 2 && std::string(argv[1]) == "--mode") {
        const std::string name = argv[2];
        if (name == ANS_MODE_DEFAULT_NAME) mode = ANS_MODE_DEFAULT;
        if (name == ANS_MODE_SPEECH_NAME) mode = ANS_MODE_SPEECH;
        if (mode < 0) return fail("--mode: use " ANS_MODE_DEFAULT_NAME " or " ANS_MODE_SPEECH_NAME);
        argc -= 2;
        argv += 2;
    }
    if (argc == 3 && std::string(argv[1]) == "largest") {
        std::printf("%d\n", ANS_MAX_FRAME_LEN(std::atoi(argv[2])));
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "block") {
        std::printf("%d\n", ansFrameLenForMs(std::atoi(argv[2]), std::atof(argv[3])));
        return 0;
    }
    if (argc != 8) {
        std::fprintf(
            stderr,
            "usage: ans-quality-runner [--mode default|speech] ans|speex|webrtc SETTING RATE "
            "CHANNELS BLOCK IN OUT\n");
        return 2;
    }
    const std::string system = argv[1], setting = argv[2];
    const int rate = std::atoi(argv[3]), channels = std::atoi(argv[4]), block = std::atoi(argv[5]);
    if (rate <= 0 || channels <= 0 || block <= 0)
        return fail("RATE, CHANNELS and BLOCK must be positive");
    BlockFn run;
    if (mode >= 0 && system != "ans") return fail("--mode applies to ans only");
    if (system == "ans")
        run = makeAns(setting, mode < 0 ? ANS_MODE_DEFAULT : mode, rate, channels, block);
    else if (system == "speex")
        run = makeSpeex(setting, rate, channels, block);
    else if (system == "webrtc")
        run = makeWebrtc(setting, rate, channels, block);
    if (!run) return fail("this system, setting, rate or block is not available");

    std::FILE* in = std::fopen(argv[6], "rb");
    if (!in) return fail("cannot open the input");
    std::vector<float> samples;
    float chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, sizeof(float), 4096, in)) > 0;)
        samples.insert(samples.end(), chunk, chunk + got);
    std::fclose(in);
    const std::size_t width = static_cast<std::size_t>(block) * channels;
    const std::size_t blocks = (samples.size() + width - 1) / width + 4;
    samples.resize(blocks * width, 0.0f);
    std::vector<float> output(samples.size());
    for (std::size_t b = 0; b < blocks; ++b)
        if (!run(samples.data() + b * width, output.data() + b * width))
            return fail("the system refused a block");

    std::FILE* out = std::fopen(argv[7], "wb");
    if (!out) return fail("cannot open the output");
    const bool written =
        std::fwrite(output.data(), sizeof(float), output.size(), out) == output.size();
    if (std::fclose(out) != 0 || !written) return fail("cannot write the output");
    return 0;
}
