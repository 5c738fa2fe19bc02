/*
 * Names and registers benchmarks and gives their bodies shared test data and counters. Register
 * builds a name from an Entry, stores the entry under it in one process-wide map and hands the
 * body to the library; the summary later passes the same name to Find to learn what a result
 * measured. The rate, channel and variant lists here drive both the registration and the summary's
 * tables, so the two stay in step.
 */
#include "bench_support.h"

#include <cmath>
#include <map>
#include <thread>

#include "test_random.h"

namespace ans_bench {
namespace {

// Nothing is erased from this map, so the pointers Find returns stay valid while further entries
// are added.
std::map<std::string, Entry>& Entries() {
    static std::map<std::string, Entry> entries;
    return entries;
}

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::kAns:
            return "ans";
        case Kind::kAnsWorkers:
            return "ans_workers";
        case Kind::kAnsSpeech:
            return "ans_speech";
        case Kind::kSpeechState:
            return "speech_state";
        case Kind::kFloor:
            return "floor";
        case Kind::kFloorPair:
            return "floor_pair";
        case Kind::kSpeex:
            return "speex";
        case Kind::kWebrtc:
            return "webrtc";
        case Kind::kThreads:
            return "ans_engines";
        case Kind::kFloorThreads:
            return "floor_engines";
        case Kind::kDenormal:
            return "ans_denormal";
        case Kind::kRoundRobin:
            return "ans_round_robin";
        case Kind::kPlacement:
            return "ans_placement";
        case Kind::kHandOver:
            return "handover";
        case Kind::kFpScope:
            return "fp_environment";
    }
    return "?";
}

}  // namespace

const std::vector<RateCase>& RateCases() {
    // 48 kHz has to stay last: several families take back() as their wide case, while the summary
    // asks for 48000 by number.
    static const std::vector<RateCase> cases = {
        {8000, 80, 256}, {16000, 160, 512}, {48000, 480, 1024}};
    return cases;
}

std::vector<int> ChannelCounts(const RateCase& rc) {
    if (rc.rate == 48000) return {1, 2, 8, 16, 32};
    return {1, 2, 8, 32};
}

const std::vector<int>& RoundRobinCounts() {
    static const std::vector<int> counts = {1, 10, 100, 1000};
    return counts;
}

const std::vector<int>& PlacementOffsets() {
    static const std::vector<int> offsets = {0, 16, 32, 48, 64, 80, 96, 112};
    return offsets;
}

int CoreCount() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the count is unknown; 1 keeps the thread ranges that
    // start at 1 valid.
    return cores > 0 ? cores : 1;
}

benchmark::internal::Benchmark* Register(const Entry& entry,
                                         std::function<void(benchmark::State&)> body) {
    std::string name = std::string(KindName(entry.kind)) + "/" + std::to_string(entry.rate) + "/" +
                       std::to_string(entry.channels) + "ch";
    if (entry.kind == Kind::kRoundRobin) name += "/" + std::to_string(entry.variant) + "engines";
    if (entry.kind == Kind::kPlacement) name += "/offset" + std::to_string(entry.variant);
    // Only round-robin and placement names carry the variant. Two entries with equal names would
    // overwrite each other here, and Find would describe both results by the later one.
    Entries()[name] = entry;
    return benchmark::RegisterBenchmark(name.c_str(), std::move(body))->UseRealTime();
}

void RegisterEachCase(Kind kind, Body body) {
    for (const RateCase& rc : RateCases()) {
        for (int c : ChannelCounts(rc)) {
            const Entry e{kind, rc.rate, rc.frameLen, rc.fftSize, c};
            // The entry is captured by value because the body runs long after this loop has ended.
            Register(e, [e, body](benchmark::State& s) { body(s, e); });
        }
    }
}

const Entry* Find(const std::string& name) {
    const auto it = Entries().find(name);
    return it == Entries().end() ? nullptr : &it->second;
}

void SetCallCounters(benchmark::State& state, const Entry& entry) {
    using benchmark::Counter;
    state.counters["per_ch"] = Counter(static_cast<double>(entry.channels),
                                       Counter::kIsIterationInvariantRate | Counter::kInvert);
    // A 480-sample block at 48000 Hz lasts 0.01 s, so calls of 20 us give an rtf of 0.01 / 0.00002
    // = 500.
    const double blockSeconds = static_cast<double>(entry.frameLen) / entry.rate;
    state.counters["rtf"] = Counter(blockSeconds, Counter::kIsIterationInvariantRate);
}

std::vector<float> TestSignal(int frameLen, int channels, float level, uint32_t seed) {
    const std::size_t count = static_cast<std::size_t>(frameLen) * channels * kBlocks;
    std::vector<float> signal(count);
    std::vector<float> pole(static_cast<std::size_t>(channels), 0.0f);
    ans_test::TestRandom random(seed);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t ch = i % static_cast<std::size_t>(channels);
        const double t = static_cast<double>(i / static_cast<std::size_t>(channels));
        const float white = random.Uniform();
        pole[ch] = 0.95f * pole[ch] + 0.05f * white;
        // The phase's slope is the tone's frequency, 0.02 + 2e-6 * t radians per frame, so it
        // rises from 0.02 to about 0.08 over the 30720 frames of a 480-sample case; adding ch
        // shifts the phase from channel to channel.
        const double tone = std::sin(0.02 * t + 1e-6 * t * t + static_cast<double>(ch));
        signal[i] = level * (0.4f * white + 2.0f * pole[ch] + 0.4f * static_cast<float>(tone));
    }
    return signal;
}

std::vector<std::vector<float>> Deinterleave(const float* block, int frameLen, int channels) {
    std::vector<std::vector<float>> split(static_cast<std::size_t>(channels),
                                          std::vector<float>(static_cast<std::size_t>(frameLen)));
    for (int i = 0; i < frameLen; ++i) {
        for (int ch = 0; ch < channels; ++ch) split[ch][i] = block[i * channels + ch];
    }
    return split;
}

}  // namespace ans_bench
