// Peer: WebRTC's noise suppression at its highest level, through the audio
// processing module with every other component left off.
#include "bench_support.h"
#include "webrtc_peer.h"

namespace ans_bench {
namespace {

void TimeWebrtc(benchmark::State& state, const Entry& entry) {
    const int n = entry.frameLen;
    const int c = entry.channels;
    ans_peers::WebrtcPeer peer(c, entry.rate, webrtc::NoiseSuppression::kVeryHigh);

    // Channel arrays of every block, prepared outside the timing.
    const std::vector<float> signal = TestSignal(n, c, 0.1f);
    const std::size_t block = static_cast<std::size_t>(n) * c;
    std::vector<std::vector<std::vector<float>>> blocks;
    for (int b = 0; b < kBlocks; ++b)
        blocks.push_back(Deinterleave(signal.data() + b * block, n, c));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(c), std::vector<float>(n));
    std::vector<std::vector<const float*>> sources(kBlocks);
    for (int b = 0; b < kBlocks; ++b) {
        for (const std::vector<float>& channel : blocks[b]) sources[b].push_back(channel.data());
    }
    std::vector<float*> dest;
    for (std::vector<float>& channel : out) dest.push_back(channel.data());

    std::size_t at = 0;
    for (auto _ : state) {
        if (!peer.ProcessPlanar(sources[at].data(), dest.data())) {
            state.SkipWithError("ProcessStream failed");
            break;
        }
        benchmark::DoNotOptimize(dest.data());
        at = (at + 1) % kBlocks;
    }
    SetCallCounters(state, entry);
}

}  // namespace

void RegisterWebrtc() {
    RegisterEachCase(Kind::kWebrtc, TimeWebrtc);
}

}  // namespace ans_bench
