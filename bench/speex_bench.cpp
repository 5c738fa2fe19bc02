// Peer: SpeexDSP's preprocessor with denoising on, one state per channel.
#include "bench_support.h"
#include "speex_peer.h"

namespace ans_bench {
namespace {

void TimeSpeex(benchmark::State& state, const Entry& entry) {
    const int n = entry.frameLen;
    const int c = entry.channels;
    ans_peers::SpeexPeer peer(n, c, entry.rate, -15);
    // The blocks as 16-bit channel arrays, prepared outside the timing; the
    // timed loop copies one in per channel, since the state runs in place.
    const std::vector<float> signal = TestSignal(n, c, 0.1f);
    const std::size_t block = static_cast<std::size_t>(n) * c;
    std::vector<spx_int16_t> blocks(signal.size());
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < n; ++i) {
            for (int ch = 0; ch < c; ++ch) {
                blocks[b * block + static_cast<std::size_t>(ch) * n + i] =
                    ans_peers::ToPcm16(signal[b * block + static_cast<std::size_t>(i) * c + ch]);
            }
        }
    }
    std::vector<spx_int16_t> work(block);
    std::size_t at = 0;
    for (auto _ : state) {
        std::copy(blocks.begin() + at * block, blocks.begin() + (at + 1) * block, work.begin());
        peer.ProcessPlanar(work.data());
        benchmark::DoNotOptimize(work.data());
        at = (at + 1) % kBlocks;
    }
    SetCallCounters(state, entry);
}

}  // namespace

void RegisterSpeex() {
    RegisterEachCase(Kind::kSpeex, TimeSpeex);
}

}  // namespace ans_bench
