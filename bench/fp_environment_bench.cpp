// What every API call pays for computing in the library's floating-point
// environment: saving the caller's, entering the library's and giving the
// caller's back, as each exported function does once.
#include "bench_support.h"
#include "common/fp_environment.h"

namespace ans_bench {
namespace {

void TimeScope(benchmark::State& state) {
    for (auto _ : state) {
        const CLibraryFpScope scope;
        benchmark::ClobberMemory();
    }
}

}  // namespace

void RegisterFpEnvironment() {
    const Entry e{Kind::kFpScope, 0, 0, 0, 1};
    Register(e, [](benchmark::State& s) { TimeScope(s); });
}

}  // namespace ans_bench
