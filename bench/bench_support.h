#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ans_bench {

// The rates measured, each with its 10 ms block and transform length.
struct RateCase {
    int rate;
    int frameLen;
    int fftSize;
};
const std::vector<RateCase>& RateCases();
std::vector<int> ChannelCounts(const RateCase& rc);
// 1 .. the number of cores, for the K-engines-on-K-threads runs.
int CoreCount();

// What a measurement is, so the summary can pair it with others.
enum class Kind {
    kAns,
    kAnsWorkers,
    kAnsSpeech,
    kSpeechState,
    kFloor,
    kFloorPair,
    kSpeex,
    kWebrtc,
    kThreads,
    kFloorThreads,
    kDenormal,
    kRoundRobin,
    kPlacement,
    kHandOver,
    kFpScope
};
struct Entry {
    Kind kind;
    int rate;
    int frameLen;
    int fftSize;
    int channels;
    // Engines called in turn (kRoundRobin) or the heap offset step (kPlacement).
    int variant = 0;
};

// Registers one benchmark under a name built from the entry; timed in wall
// time, since the workers' time is spent on other threads.
benchmark::internal::Benchmark* Register(const Entry& entry,
                                         std::function<void(benchmark::State&)> body);
// Registers one benchmark of `kind` for every rate and channel count.
using Body = void (*)(benchmark::State&, const Entry&);
void RegisterEachCase(Kind kind, Body body);
// The entry behind a registered benchmark name, or null.
const Entry* Find(const std::string& name);

// Adds the per-channel cost and the real-time factor to the console line.
void SetCallCounters(benchmark::State& state, const Entry& entry);

// Interleaved test signal of kBlocks blocks: pink-ish noise with a slowly
// gliding tone, peak about `level`, different in every channel.
constexpr int kBlocks = 64;
std::vector<float> TestSignal(int frameLen, int channels, float level, uint32_t seed = 1);

// One block of the interleaved signal as separate channel arrays.
std::vector<std::vector<float>> Deinterleave(const float* block, int frameLen, int channels);

// The engine counts of the round-robin runs and the heap offsets of the
// placement runs.
const std::vector<int>& RoundRobinCounts();
const std::vector<int>& PlacementOffsets();

// Registration of each family; the optional ones exist only where their
// package was found at build time.
void RegisterAns();
void RegisterSpeechState();
void RegisterManyEngines();
void RegisterHandOver();
void RegisterFpEnvironment();
void RegisterFloor();
void RegisterSpeex();
void RegisterWebrtc();

}  // namespace ans_bench
