// The transforms alone, built from src/fft without the engine: one forward
// and one inverse real FFT of each length the engine uses, the work of one
// additional channel (compare floor_pair in ans_bench).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fft/real_fft.h"

namespace {

void RealPair(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const int l = 1 << order;
    CRealFFT fft(order);
    if (!fft.IsReady()) {
        state.SkipWithError("no transform");
        return;
    }
    std::vector<float> frame(l);
    for (int n = 0; n < l; ++n) frame[n] = static_cast<float>(std::sin(0.1 * n));
    std::vector<Complex> spectrum(l / 2 + 1);
    std::vector<float> out(l), scratch(l);
    for (auto _ : state) {
        fft.Forward(frame.data(), spectrum.data(), scratch.data());
        fft.Inverse(spectrum.data(), out.data(), scratch.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("L=" + std::to_string(l));
}

BENCHMARK(RealPair)->Arg(8)->Arg(9)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
