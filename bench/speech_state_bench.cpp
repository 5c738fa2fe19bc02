// The memory speech mode's floor takes in every engine (in either mode):
// CMinimumFloor's arrays for each rate's band count and sub-window, on the
// whole cache lines the engine's block gives them.
#include <vector>

#include "bench_support.h"
#include "common/allocation.h"
#include "state/band_tables.h"
#include "state/minimum_floor.h"

namespace ans_bench {
namespace {

void MeasureState(benchmark::State& state, const Entry& entry) {
    const int bands = ConfigForRate(entry.rate).bandCount;
    const std::size_t floats = static_cast<std::size_t>(CMinimumFloor::StorageFloats(bands));
    std::vector<float> storage(floats);
    CMinimumFloor floor;
    floor.Initialize(bands, CMinimumFloor::WindowFrames(entry.rate, entry.frameLen),
                     storage.data());
    const std::size_t bytes =
        (floats * sizeof(float) + kArrayAlignment - 1) & ~(kArrayAlignment - 1);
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
