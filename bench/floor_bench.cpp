// The floor: the transforms ans must do, done by FFTW in single precision.
// Per call one forward real FFT of L for the down-mix, then one forward and
// one inverse per channel.
#include <fftw3.h>

#include <map>

#include "bench_support.h"

namespace ans_bench {
namespace {

struct Plans {
    fftwf_plan forward;
    fftwf_plan inverse;
};

// Planned once per length (planning is slow and not thread-safe); the
// new-array execute functions then run them on any equally aligned arrays.
const Plans& PlansFor(int n) {
    static std::map<int, Plans> plans;
    auto it = plans.find(n);
    if (it != plans.end()) return it->second;
    float* frame = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    const Plans p{fftwf_plan_dft_r2c_1d(n, frame, spectrum, FFTW_MEASURE),
                  fftwf_plan_dft_c2r_1d(n, spectrum, frame, FFTW_MEASURE)};
    fftwf_free(frame);
    fftwf_free(spectrum);
    return plans.emplace(n, p).first->second;
}

struct Buffers {
    float* frame;
    fftwf_complex* spectrum;
    float* out;
};

void TimeTransforms(benchmark::State& state, const Entry& entry, bool withMix) {
    const int fftSize = entry.fftSize;
    const Plans& plans = PlansFor(fftSize);
    const std::size_t n = static_cast<std::size_t>(fftSize);
    const std::vector<float> signal = TestSignal(fftSize, 1, 0.1f);
    std::vector<Buffers> buffers(static_cast<std::size_t>(entry.channels) + 1);
    for (Buffers& b : buffers) {
        b = {fftwf_alloc_real(n), fftwf_alloc_complex(n / 2 + 1), fftwf_alloc_real(n)};
        std::copy(signal.begin(), signal.begin() + fftSize, b.frame);
    }
    for (auto _ : state) {
        if (withMix) fftwf_execute_dft_r2c(plans.forward, buffers[0].frame, buffers[0].spectrum);
        for (std::size_t ch = 1; ch < buffers.size(); ++ch) {
            Buffers& b = buffers[ch];
            fftwf_execute_dft_r2c(plans.forward, b.frame, b.spectrum);
            fftwf_execute_dft_c2r(plans.inverse, b.spectrum, b.out);
        }
        benchmark::ClobberMemory();
    }
    for (Buffers& b : buffers) {
        fftwf_free(b.frame);
        fftwf_free(b.spectrum);
        fftwf_free(b.out);
    }
    SetCallCounters(state, entry);
}

}  // namespace

void RegisterFloor() {
    RegisterEachCase(Kind::kFloor,
                     [](benchmark::State& s, const Entry& e) { TimeTransforms(s, e, true); });
    for (const RateCase& rc : RateCases()) {
        const Entry pair{Kind::kFloorPair, rc.rate, rc.frameLen, rc.fftSize, 1};
        Register(pair, [pair](benchmark::State& s) { TimeTransforms(s, pair, false); });
    }
    // The same transforms on K threads at once: the machine's own scaling,
    // against which the engines' scaling is read.
    const RateCase& wide = RateCases().back();
    const Entry threads{Kind::kFloorThreads, wide.rate, wide.frameLen, wide.fftSize, 1};
    PlansFor(wide.fftSize);  // planned here, before any thread runs
    Register(threads, [threads](benchmark::State& s) {
        TimeTransforms(s, threads, true);
    })->DenseThreadRange(1, CoreCount());
}

}  // namespace ans_bench
