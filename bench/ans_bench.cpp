#include <cstdlib>

#include "ans.h"
#include "bench_support.h"

namespace ans_bench {
namespace {

// One ansProcess call per iteration on a fresh engine in `mode`, walking
// through the test signal block by block. For the placement runs a block of `variant`
// bytes is held during ansInit, so that the engine's arrays land elsewhere
// relative to each other and to the page and cache-set boundaries.
void TimeCalls(benchmark::State& state, const Entry& entry, bool workers, float level,
               int mode = ANS_MODE_DEFAULT) {
    void* shift = entry.kind == Kind::kPlacement
                      ? std::malloc(static_cast<std::size_t>(entry.variant) + 1)
                      : nullptr;
    ansHandle h = ansInit(entry.frameLen, entry.channels, entry.rate, -20.0f, workers ? 1 : 0);
    std::free(shift);
    if (h == nullptr || ansSetMode(h, mode) != 0) {
        state.SkipWithError("ansInit or ansSetMode failed");
        ansRelease(h);
        return;
    }
    const std::vector<float> signal = TestSignal(entry.frameLen, entry.channels, level,
                                                 1 + static_cast<uint32_t>(state.thread_index()));
    const std::size_t block = static_cast<std::size_t>(entry.frameLen) * entry.channels;
    std::vector<float> out(block);
    std::size_t at = 0;
    for (auto _ : state) {
        ansProcess(h, signal.data() + at * block, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        at = (at + 1) % kBlocks;
    }
    ansRelease(h);
    SetCallCounters(state, entry);
}

}  // namespace

void RegisterAns() {
    RegisterEachCase(Kind::kAns,
                     [](benchmark::State& s, const Entry& e) { TimeCalls(s, e, false, 0.1f); });
    // Speech mode beside the default mode, mono at every rate.
    for (const RateCase& rc : RateCases()) {
        const Entry speech{Kind::kAnsSpeech, rc.rate, rc.frameLen, rc.fftSize, 1};
        Register(speech, [speech](benchmark::State& s) {
            TimeCalls(s, speech, false, 0.1f, ANS_MODE_SPEECH);
        });
    }
    RegisterEachCase(Kind::kAnsWorkers,
                     [](benchmark::State& s, const Entry& e) { TimeCalls(s, e, true, 0.1f); });

    // K engines on K threads, one mono 48 kHz stream each.
    const RateCase& wide = RateCases().back();
    const Entry threads{Kind::kThreads, wide.rate, wide.frameLen, wide.fftSize, 1};
    Register(threads, [threads](benchmark::State& s) {
        TimeCalls(s, threads, false, 0.1f);
    })->DenseThreadRange(1, CoreCount());

    // The hot mono call with the engine at several heap placements.
    for (int offset : PlacementOffsets()) {
        const Entry e{Kind::kPlacement, wide.rate, wide.frameLen, wide.fftSize, 1, offset};
        Register(e, [e](benchmark::State& s) { TimeCalls(s, e, false, 0.1f); });
    }

    // Input in the denormal range against the same input at a normal level.
    for (int c : {1, 8}) {
        const Entry tiny{Kind::kDenormal, wide.rate, wide.frameLen, wide.fftSize, c};
        Register(tiny, [tiny](benchmark::State& s) { TimeCalls(s, tiny, false, 1e-38f); });
    }
}

}  // namespace ans_bench
