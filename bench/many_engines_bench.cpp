// Many engines on one thread: the heap each 48 kHz mono engine holds, the
// cost of ansInit, and calls that visit K engines in turn (a server with
// many participants), against the hot call of one engine.
#include <malloc.h>

#include <chrono>
#include <vector>

#include "ans.h"
#include "bench_support.h"

namespace ans_bench {
namespace {

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

void TimeRoundRobin(benchmark::State& state, const Entry& entry) {
    const int count = entry.variant;
    std::vector<ansHandle> engines;
    const std::size_t before = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        engines.push_back(ansInit(entry.frameLen, entry.channels, entry.rate, -20.0f, 0));
        if (engines.back() == nullptr) {
            state.SkipWithError("ansInit failed");
            return;
        }
    }
    const std::chrono::duration<double, std::micro> init = std::chrono::steady_clock::now() - start;
    const std::size_t heap = HeapInUse() - before;
    const std::vector<float> signal = TestSignal(entry.frameLen, entry.channels, 0.1f);
    const std::size_t block = static_cast<std::size_t>(entry.frameLen) * entry.channels;
    std::vector<float> out(block);
    std::size_t at = 0;
    int next = 0;
    for (auto _ : state) {
        ansProcess(engines[next], signal.data() + at * block, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        if (++next == count) {
            next = 0;
            at = (at + 1) % kBlocks;
        }
    }
    for (ansHandle h : engines) ansRelease(h);
    SetCallCounters(state, entry);
    state.counters["KiB_per_engine"] = static_cast<double>(heap) / count / 1024.0;
    state.counters["init_us"] = init.count() / count;
}

}  // namespace

void RegisterManyEngines() {
    const RateCase& wide = RateCases().back();
    for (int count : RoundRobinCounts()) {
        const Entry e{Kind::kRoundRobin, wide.rate, wide.frameLen, wide.fftSize, 1, count};
        Register(e, [e](benchmark::State& s) { TimeRoundRobin(s, e); });
    }
}

}  // namespace ans_bench
