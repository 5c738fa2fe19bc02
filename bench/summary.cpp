/*
 * Collects benchmark results as they arrive and prints comparison tables and target lines at the
 * end. ReportRuns lets the console reporter print first, then folds the repetitions into two maps,
 * keeping the smallest value. After the last run Finalize calls the Print methods, which read
 * those maps through Ns and Counter; both turn a stored name back into its Entry with Find, so
 * results are matched by what was measured. A result that does not exist is NaN and ends up as a
 * dash or as "not measured". A missed target is only printed and does not change the exit code.
 */
#include "summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <thread>

namespace ans_bench {
namespace {

// NaN stands for a result that was not measured: it passes through division and subtraction, so a
// ratio with one missing side is missing too.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

std::string Format(const char* format, double value) {
    if (std::isnan(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One table row: cells right-aligned to the given widths.
void Row(std::ostream& out, const std::vector<std::string>& cells, int width = 13) {
    for (const std::string& cell : cells) {
        // The sizes are compared as int because an unsigned difference would wrap for a cell wider
        // than the column; such a cell is printed whole and pushes the rest of the row to the
        // right.
        out << std::string(
                   static_cast<std::size_t>(std::max(0, width - static_cast<int>(cell.size()))),
                   ' ')
            << cell;
    }
    out << "\n";
}

void Target(std::ostream& out, const std::string& what, double value, double bound, bool atMost) {
    // Tested first, since NaN fails both comparisons below and an unmeasured value would be
    // printed as MISSED.
    if (std::isnan(value)) {
        out << "  [n/a   ] " << what << ": not measured\n";
        return;
    }
    // The bound itself counts as met. The unrounded value decides, so a narrow miss can print the
    // same two decimals as its bound.
    const bool met = atMost ? value <= bound : value >= bound;
    out << "  [" << (met ? "met   " : "MISSED") << "] " << what << ": " << Format("%.2f", value)
        << (atMost ? " (at most " : " (at least ") << Format("%.2f", bound) << ")\n";
}

std::string RateName(int rate) {
    return std::to_string(rate / 1000) + "k";
}

}  // namespace

// The library calls this repeatedly as results come in. Failed runs are skipped because they have
// no usable time, and aggregates such as mean or median because only single repetitions may
// compete for the minimum.
void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
        // The time comes per iteration in the run's own unit; 2.5 us becomes 2.5 * 1e9 / 1e6 =
        // 2500 ns.
        const double ns = run.GetAdjustedRealTime() *
                          benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                          benchmark::GetTimeUnitMultiplier(run.time_unit);
        // function_name is the name given to Register, without suffixes such as /real_time or
        // /threads:4, which is why Find can resolve it. The thread count is kept beside it, as the
        // K-thread runs share one name.
        const auto key = std::make_pair(run.run_name.function_name, run.threads);
        const auto it = m_ns.find(key);
        m_ns[key] = it == m_ns.end() ? ns : std::min(it->second, ns);
        for (const auto& [counter, value] : run.counters) {
            if (counter != "KiB_per_engine" && counter != "init_us" && counter != "state_bytes")
                continue;
            const auto ckey = std::make_pair(run.run_name.function_name, counter);
            const auto c = m_counters.find(ckey);
            m_counters[ckey] =
                c == m_counters.end() ? value.value : std::min(c->second, value.value);
        }
    }
}

// The match must include threads and variant: the K-thread runs differ only in the first, the
// round-robin and placement runs only in the second. Without a match the result is kMissing, so a
// run that was filtered out or a peer that was not built shows up as a dash.
double SummaryReporter::Ns(Kind kind, int rate, int channels, int64_t threads, int variant) const {
    for (const auto& [key, ns] : m_ns) {
        const Entry* e = Find(key.first);
        if (e != nullptr && e->kind == kind && e->rate == rate && e->channels == channels &&
            e->variant == variant && key.second == threads) {
            return ns;
        }
    }
    return kMissing;
}

// Rate and channels are not compared, so the variant alone must tell the entries of a kind apart:
// 100 for the run with 100 engines, 16000 for the speech state at 16 kHz.
double SummaryReporter::Counter(Kind kind, int variant, const std::string& counter) const {
    for (const auto& [key, value] : m_counters) {
        const Entry* e = Find(key.first);
        if (e != nullptr && e->kind == kind && e->variant == variant && key.second == counter) {
            return value;
        }
    }
    return kMissing;
}

void SummaryReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\n==== Summary (fastest repetition of each benchmark, wall time) ====\n";
    PrintAns(out);
    PrintSpeechMode(out);
    PrintFloor(out);
    PrintPeers(out);
    PrintScaling(out);
    PrintDenormals(out);
    PrintManyEngines(out);
    PrintHandOver(out);
    PrintFpEnvironment(out);
}

void SummaryReporter::PrintAns(std::ostream& out) const {
    out << "\n-- ans per call: without workers | with workers\n";
    Row(out,
        {"rate", "C", "ns/call", "ns/ch", "RTF", "wk ns/call", "wk ns/ch", "wk RTF", "seq/wk"});
    for (const RateCase& rc : RateCases()) {
        // The block's duration in ns: 1e9 * 480 / 48000 = 1e7, so a call of 20000 ns has an RTF of
        // 500. Starting from a double keeps the division from being an integer one.
        const double block = 1e9 * rc.frameLen / rc.rate;
        int crossover = 0;
        for (int c : ChannelCounts(rc)) {
            const double seq = Ns(Kind::kAns, rc.rate, c);
            const double wk = Ns(Kind::kAnsWorkers, rc.rate, c);
            // Records the smallest winning count, as ChannelCounts is in rising order; a later
            // count where the workers lose again does not change it.
            if (crossover == 0 && wk < seq) crossover = c;
            Row(out,
                {RateName(rc.rate), std::to_string(c), Format("%.0f", seq), Format("%.0f", seq / c),
                 Format("%.0f", block / seq), Format("%.0f", wk), Format("%.0f", wk / c),
                 Format("%.0f", block / wk), Format("%.2f", seq / wk)});
        }
        out << "  " << RateName(rc.rate) << ": workers "
            << (crossover == 0
                    ? std::string("never win here")
                    : "win from " + std::to_string(crossover) + " channels (of those measured)")
            << "\n";
    }
    const unsigned cores = std::thread::hardware_concurrency();
    const double speedup = Ns(Kind::kAns, 48000, 16) / Ns(Kind::kAnsWorkers, 48000, 16);
    // The verdict is given only with 8 or more cores; below that, or when the count is unknown and
    // reads 0, the speed-up is shown without one.
    if (cores >= 8) {
        Target(out, "workers at 48k/16ch, speed-up over none", speedup, 2.0, false);
    } else {
        out << "  [n/a   ] workers at 48k/16ch: " << Format("%.2f", speedup) << "x, only " << cores
            << " cores (the target asks for at least 8)\n";
    }
}

void SummaryReporter::PrintFloor(std::ostream& out) const {
    out << "\n-- ans / floor (FFTW single precision, FFTW_MEASURE: 1 + C forward, C inverse)\n";
    Row(out, {"rate", "C", "ans ns", "floor ns", "ans/floor"});
    for (const RateCase& rc : RateCases()) {
        for (int c : ChannelCounts(rc)) {
            const double a = Ns(Kind::kAns, rc.rate, c);
            const double f = Ns(Kind::kFloor, rc.rate, c);
            Row(out, {RateName(rc.rate), std::to_string(c), Format("%.0f", a), Format("%.0f", f),
                      Format("%.2f", a / f)});
        }
    }
    out << "\n-- each additional channel / the floor's forward+inverse pair\n";
    Row(out, {"rate", "pair ns", "+ch (8)", "ratio", "+ch (32)", "ratio"});
    for (const RateCase& rc : RateCases()) {
        const double pair = Ns(Kind::kFloorPair, rc.rate, 1);
        const double one = Ns(Kind::kAns, rc.rate, 1);
        // The slope between two channel counts cancels the work done once per call. With 10000 ns
        // for one channel and 45000 ns for eight, each further channel costs 35000 / 7 = 5000 ns,
        // which is then set against one forward and one inverse transform.
        const double add8 = (Ns(Kind::kAns, rc.rate, 8) - one) / 7.0;
        const double add32 = (Ns(Kind::kAns, rc.rate, 32) - one) / 31.0;
        Row(out,
            {RateName(rc.rate), Format("%.0f", pair), Format("%.0f", add8),
             Format("%.2f", add8 / pair), Format("%.0f", add32), Format("%.2f", add32 / pair)});
    }
    const std::pair<int, double> monoBounds[] = {{8000, 2.2}, {16000, 1.75}, {48000, 1.35}};
    for (const auto& [rate, bound] : monoBounds) {
        Target(out, "mono call / floor at " + RateName(rate),
               Ns(Kind::kAns, rate, 1) / Ns(Kind::kFloor, rate, 1), bound, true);
    }
    for (int rate : {16000, 48000}) {
        const double add = (Ns(Kind::kAns, rate, 8) - Ns(Kind::kAns, rate, 1)) / 7.0;
        Target(out, "additional channel / pair at " + RateName(rate) + " (1 -> 8 ch)",
               add / Ns(Kind::kFloorPair, rate, 1), 1.45, true);
    }
}

void SummaryReporter::PrintPeers(std::ostream& out) const {
    out << "\n-- peers per call: speed-up of ans over each (peer ns / ans ns)\n";
    Row(out, {"rate", "C", "ans ns/ch", "speex ns/ch", "speex/ans", "webrtc ns/ch", "webrtc/ans"});
    for (const RateCase& rc : RateCases()) {
        for (int c : ChannelCounts(rc)) {
            const double a = Ns(Kind::kAns, rc.rate, c);
            const double s = Ns(Kind::kSpeex, rc.rate, c);
            const double w = Ns(Kind::kWebrtc, rc.rate, c);
            Row(out,
                {RateName(rc.rate), std::to_string(c), Format("%.0f", a / c), Format("%.0f", s / c),
                 Format("%.1f", s / a), Format("%.0f", w / c), Format("%.1f", w / a)});
        }
    }
    // Bounds per peer and rate: mono, then per channel at 8 channels.
    struct PeerBound {
        Kind peer;
        int rate;
        double mono;
        double eight;
    };
    const PeerBound bounds[] = {{Kind::kSpeex, 16000, 4.5, 9.0},
                                {Kind::kSpeex, 48000, 8.0, 13.0},
                                {Kind::kWebrtc, 16000, 4.5, 9.0},
                                {Kind::kWebrtc, 48000, 8.0, 12.0}};
    for (const PeerBound& bound : bounds) {
        const std::string name = bound.peer == Kind::kSpeex ? "speex" : "webrtc";
        Target(out, name + " mono / ans at " + RateName(bound.rate),
               Ns(bound.peer, bound.rate, 1) / Ns(Kind::kAns, bound.rate, 1), bound.mono, false);
        // Whole-call times serve for a per-channel ratio, since dividing both by 8 would cancel
        // out.
        Target(out, name + " 8ch / ans per channel at " + RateName(bound.rate),
               Ns(bound.peer, bound.rate, 8) / Ns(Kind::kAns, bound.rate, 8), bound.eight, false);
    }
}

void SummaryReporter::PrintScaling(std::ostream& out) const {
    out << "\n-- K engines on K threads (48k/480 mono each): each thread's call time and the\n"
           "   fraction of linear throughput; the floor's transforms on K threads alongside\n";
    Row(out, {"K", "ns/call", "calls/s/core", "of linear", "floor ns", "floor lin."});
    // The single-engine baselines: the faster of the K = 1 run and the plain
    // mono run, so one slow run cannot flatter the others.
    const double one = std::fmin(Ns(Kind::kThreads, 48000, 1, 1), Ns(Kind::kAns, 48000, 1));
    const double floorOne =
        std::fmin(Ns(Kind::kFloorThreads, 48000, 1, 1), Ns(Kind::kFloor, 48000, 1));
    double worst = kMissing;
    // Counts up until a thread count has no result, so the K-thread runs must be registered from 1
    // without gaps, as DenseThreadRange does.
    for (int64_t k = 1;; ++k) {
        // Benchmark threads report the wall time over all threads' calls.
        const double perCall = Ns(Kind::kThreads, 48000, 1, k) * static_cast<double>(k);
        if (std::isnan(perCall)) break;
        const double floorCall = Ns(Kind::kFloorThreads, 48000, 1, k) * static_cast<double>(k);
        // With a baseline of 9000 ns and 10000 ns per call at K threads this is 0.90; 1.0 means
        // that the threads do not slow each other down.
        const double efficiency = one / perCall;
        worst = std::isnan(worst) ? efficiency : std::min(worst, efficiency);
        Row(out, {std::to_string(k), Format("%.0f", perCall), Format("%.0f", 1e9 / perCall),
                  Format("%.2f", efficiency), Format("%.0f", floorCall),
                  Format("%.2f", floorOne / floorCall)});
    }
    Target(out, "K engines on K threads, worst fraction of linear", worst, 0.85, false);
}

void SummaryReporter::PrintSpeechMode(std::ostream& out) const {
    out << "\n-- speech mode against the default mode, mono, in the same run; the bytes\n"
           "   of the speech-mode floor (in every engine's block, in either mode)\n";
    Row(out, {"rate", "default ns", "speech ns", "ratio", "state bytes"});
    for (const RateCase& rc : RateCases()) {
        const double plain = Ns(Kind::kAns, rc.rate, 1), speech = Ns(Kind::kAnsSpeech, rc.rate, 1);
        // The rate goes in as the variant, the field RegisterSpeechState fills with it.
        const double bytes = Counter(Kind::kSpeechState, rc.rate, "state_bytes");
        Row(out, {RateName(rc.rate), Format("%.0f", plain), Format("%.0f", speech),
                  Format("%.3f", speech / plain), Format("%.0f", bytes)});
        if (rc.rate == 8000) continue;
        Target(out, "speech / default mode at " + RateName(rc.rate) + " mono", speech / plain, 1.05,
               true);
        Target(out, "speech-mode state per engine at " + RateName(rc.rate) + ", bytes", bytes,
               2048.0, true);
    }
}

void SummaryReporter::PrintDenormals(std::ostream& out) const {
    out << "\n-- denormal-range input (noise about 1e-38) against normal input, 48k\n";
    Row(out, {"C", "normal ns", "denormal ns", "ratio"});
    for (int c : {1, 8}) {
        const double normal = Ns(Kind::kAns, 48000, c);
        const double tiny = Ns(Kind::kDenormal, 48000, c);
        Row(out, {std::to_string(c), Format("%.0f", normal), Format("%.0f", tiny),
                  Format("%.2f", tiny / normal)});
        Target(out, "denormal / normal at 48k, " + std::to_string(c) + " ch", tiny / normal, 1.5,
               true);
    }
}

}  // namespace ans_bench

namespace ans_bench {

void SummaryReporter::PrintManyEngines(std::ostream& out) const {
    out << "\n-- many 48k mono engines on one thread, called in turn, against the hot call\n";
    Row(out, {"engines", "ns/call", "of hot", "KiB/engine", "init us"});
    const double hot = Ns(Kind::kAns, 48000, 1);
    double last = kMissing;
    for (int count : RoundRobinCounts()) {
        const double ns = Ns(Kind::kRoundRobin, 48000, 1, 1, count);
        // After the loop this holds the ratio for the largest count, or NaN if that run is
        // missing, and the target below judges only that one.
        last = ns / hot;
        Row(out, {std::to_string(count), Format("%.0f", ns), Format("%.2f", last),
                  Format("%.1f", Counter(Kind::kRoundRobin, count, "KiB_per_engine")),
                  Format("%.1f", Counter(Kind::kRoundRobin, count, "init_us"))});
    }
    const int most = RoundRobinCounts().back();
    Target(out, "heap per 48k mono engine, KiB", Counter(Kind::kRoundRobin, most, "KiB_per_engine"),
           16.0, true);
    Target(out, std::to_string(most) + " engines in turn / hot call", last, 1.3, true);

    out << "\n-- the hot 48k mono call with the engine at several heap placements\n";
    Row(out, {"offset", "ns/call"});
    double low = kMissing, high = kMissing;
    for (int offset : PlacementOffsets()) {
        const double ns = Ns(Kind::kPlacement, 48000, 1, 1, offset);
        if (!std::isnan(ns)) {
            low = std::isnan(low) ? ns : std::min(low, ns);
            high = std::isnan(high) ? ns : std::max(high, ns);
        }
        Row(out, {std::to_string(offset), Format("%.0f", ns)});
    }
    // Slowest 10300 ns against fastest 10000 ns gives 0.03. Missing placements were left out
    // above, so the spread covers only those that ran.
    Target(out, "spread across placements, slowest / fastest - 1", high / low - 1.0, 0.05, true);
}

void SummaryReporter::PrintHandOver(std::ostream& out) const {
    out << "\n-- workers: their cost per channel against one hand-over round trip\n"
           "   (mutex/condition variable to another thread and back, this machine)\n";
    // RegisterHandOver files its entry under rate 0 and one channel, as no audio is involved.
    const double trip = Ns(Kind::kHandOver, 0, 1);
    out << "  round trip: " << Format("%.0f", trip) << " ns\n";
    Row(out, {"rate", "C", "extra ns/ch", "trips/ch"});
    for (const RateCase& rc : RateCases()) {
        for (int c : ChannelCounts(rc)) {
            // Time added by the workers, spread over the channels; it is negative where they win.
            // At 8 channels, 60000 against 40000 ns gives 2500 ns, or 0.50 trips when a round trip
            // takes 5000 ns.
            const double extra =
                (Ns(Kind::kAnsWorkers, rc.rate, c) - Ns(Kind::kAns, rc.rate, c)) / c;
            Row(out, {RateName(rc.rate), std::to_string(c), Format("%.0f", extra),
                      Format("%.2f", extra / trip)});
        }
    }
}

void SummaryReporter::PrintFpEnvironment(std::ostream& out) const {
    out << "\n-- the library's floating-point environment, entered and left once per call\n";
    const double scope = Ns(Kind::kFpScope, 0, 1);
    const double mono = Ns(Kind::kAns, 48000, 1);
    out << "  per call: " << Format("%.1f", scope) << " ns; 48k mono call: " << Format("%.0f", mono)
        << " ns\n";
    Target(out, "environment / 48k mono call, percent", 100.0 * scope / mono, 1.0, true);
}

}  // namespace ans_bench
