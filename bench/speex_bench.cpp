// Peer: SpeexDSP's preprocessor with denoising on, one state per channel.
#include <speex/speex_preprocess.h>

#include <cmath>

#include "bench_support.h"

namespace ans_bench {
namespace {

void TimeSpeex(benchmark::State& state, const Entry& entry) {
    const int n = entry.frameLen;
    const int c = entry.channels;
    std::vector<SpeexPreprocessState*> states;
    for (int ch = 0; ch < c; ++ch) {
        SpeexPreprocessState* st = speex_preprocess_state_init(n, entry.rate);
        spx_int32_t on = 1;
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &on);
        states.push_back(st);
    }
    // The blocks as 16-bit channel arrays, prepared outside the timing; the
    // timed loop copies one in per channel, since the state runs in place.
    const std::vector<float> signal = TestSignal(n, c, 0.1f);
    const std::size_t block = static_cast<std::size_t>(n) * c;
    std::vector<spx_int16_t> blocks(signal.size());
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < n; ++i) {
            for (int ch = 0; ch < c; ++ch) {
                const float x = signal[b * block + static_cast<std::size_t>(i) * c + ch];
                blocks[b * block + static_cast<std::size_t>(ch) * n + i] =
                    static_cast<spx_int16_t>(std::lrint(x * 32767.0f));
            }
        }
    }
    std::vector<spx_int16_t> work(block);
    std::size_t at = 0;
    for (auto _ : state) {
        std::copy(blocks.begin() + at * block, blocks.begin() + (at + 1) * block, work.begin());
        for (int ch = 0; ch < c; ++ch) speex_preprocess_run(states[ch], work.data() + ch * n);
        benchmark::DoNotOptimize(work.data());
        at = (at + 1) % kBlocks;
    }
    for (SpeexPreprocessState* st : states) speex_preprocess_state_destroy(st);
    SetCallCounters(state, entry);
}

}  // namespace

void RegisterSpeex() { RegisterEachCase(Kind::kSpeex, TimeSpeex); }

}  // namespace ans_bench
