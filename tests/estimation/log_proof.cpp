// The proof of the vectorised logarithms: for every one of the 2^32 float
// bit patterns and every kernel set this build and processor can run, the
// set's natural log and log10 give exactly the bits of the engine's plain
// Log and Log10 (the C library's, in double precision, rounded to float). A
// change of compiler or C library that breaks the routine fails here. Runs
// on every core; prints its time. Usage: ans_log_proof [threads]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "common/float_math.h"
#include "pipeline/pipeline_sets.h"
#include "state/pipeline_kernels.h"

namespace {

constexpr int kChunk = 4096;
constexpr uint64_t kPatterns = uint64_t{1} << 32;

struct Mismatch {
    const char* set;
    const char* function;
    uint32_t bits;
};

// One logarithm: the plain function and the kernel of a set.
struct Logarithm {
    const char* name;
    float (*plain)(float);
    void (*PipelineKernels::*kernel)(const float*, float*, int);
};

const Logarithm kLogarithms[] = {{"log", Log, &PipelineKernels::naturalLog},
                                 {"log10", Log10, &PipelineKernels::decimalLog}};

void Check(const std::vector<const PipelineKernels*>& sets, std::atomic<uint64_t>& next,
           std::atomic<uint64_t>& failures, Mismatch& first) {
    std::vector<float> x(kChunk), want(kChunk), got(kChunk);
    for (;;) {
        const uint64_t start = next.fetch_add(kChunk);
        if (start >= kPatterns) return;
        for (int i = 0; i < kChunk; ++i) {
            const uint32_t bits = static_cast<uint32_t>(start + i);
            std::memcpy(&x[i], &bits, sizeof bits);
        }
        for (const Logarithm& log : kLogarithms) {
            for (int i = 0; i < kChunk; ++i) want[i] = log.plain(x[i]);
            for (const PipelineKernels* set : sets) {
                (set->*log.kernel)(x.data(), got.data(), kChunk);
                if (std::memcmp(want.data(), got.data(), kChunk * sizeof(float)) == 0) continue;
                for (int i = 0; i < kChunk; ++i) {
                    if (std::memcmp(&want[i], &got[i], sizeof(float)) == 0) continue;
                    if (failures.fetch_add(1) == 0)
                        first = {set->name, log.name, static_cast<uint32_t>(start + i)};
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : cores;
    const std::vector<const PipelineKernels*> sets = ans_test::PipelineKernelSets();
    std::printf("log and log10 of all 2^32 floats, sets:");
    for (const PipelineKernels* set : sets) std::printf(" %s", set->name);
    std::printf("; %u threads\n", threads);

    const auto begin = std::chrono::steady_clock::now();
    std::atomic<uint64_t> next{0}, failures{0};
    Mismatch first{};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back(Check, std::cref(sets), std::ref(next), std::ref(failures),
                             std::ref(first));
    }
    for (std::thread& w : workers) w.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;

    const uint64_t checks = kPatterns * sets.size() * std::size(kLogarithms);
    std::printf("%.1f s; %llu values checked, %llu differ from the C library\n", took.count(),
                static_cast<unsigned long long>(checks),
                static_cast<unsigned long long>(failures.load()));
    if (failures.load() != 0) {
        std::printf("first: %s %s, bits 0x%08x\n", first.set, first.function, first.bits);
        return 1;
    }
    return 0;
}
