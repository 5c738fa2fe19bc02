// The heap that speech mode's floor takes in every engine: CMinimumFloor
// set up for each rate's band count and sub-window, measured with mallinfo2
// (the allocator's overhead included).
#include <malloc.h>

#include "bench_support.h"
#include "state/band_tables.h"
#include "state/minimum_floor.h"

namespace ans_bench {
namespace {

void MeasureState(benchmark::State& state, const Entry& entry) {
    const std::size_t before = mallinfo2().uordblks;
    CMinimumFloor floor;
    if (!floor.Initialize(ConfigForRate(entry.rate).bandCount,
                          CMinimumFloor::WindowFrames(entry.rate, entry.frameLen))) {
        state.SkipWithError("the floor could not be set up");
        return;
    }
    const std::size_t bytes = mallinfo2().uordblks - before;
    for (auto _ : state) benchmark::DoNotOptimize(floor.Minimum(0));
    // Keyed by rate: the summary's Counter looks entries up by their variant.
    state.counters["state_bytes"] = static_cast<double>(bytes);
}

}  // namespace

void RegisterSpeechState() {
    for (const RateCase& rc : RateCases()) {
        const Entry e{Kind::kSpeechState, rc.rate, rc.frameLen, rc.fftSize, 1, rc.rate};
        Register(e, [e](benchmark::State& s) { MeasureState(s, e); })->Iterations(1);
    }
}

}  // namespace ans_bench
