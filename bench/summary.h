#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <utility>

#include "bench_support.h"

namespace ans_bench {

// The console output, followed by a summary of the run: the ans table, the
// ratios to the floor and the peers, the scaling and every target checked.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    // Fastest wall time per call of each benchmark and thread count, in ns
    // (the minimum over repetitions holds best on a noisy machine).
    std::map<std::pair<std::string, int64_t>, double> m_ns;
    // Counters of the runs that report them (heap per engine, set-up time),
    // by benchmark name and counter name; the smallest value of each.
    std::map<std::pair<std::string, std::string>, double> m_counters;
    double Ns(Kind kind, int rate, int channels, int64_t threads = 1, int variant = 0) const;
    double Counter(Kind kind, int variant, const std::string& counter) const;
    void PrintAns(std::ostream& out) const;
    void PrintSpeechMode(std::ostream& out) const;
    void PrintFloor(std::ostream& out) const;
    void PrintPeers(std::ostream& out) const;
    void PrintScaling(std::ostream& out) const;
    void PrintDenormals(std::ostream& out) const;
    void PrintManyEngines(std::ostream& out) const;
    void PrintHandOver(std::ostream& out) const;
    void PrintFpEnvironment(std::ostream& out) const;
};

}  // namespace ans_bench
