#pragma once

#include <cstddef>
#include <vector>

// The time of every call of a run, kept in storage reserved and touched up
// front so that recording a time neither allocates nor faults a page in.
// Summary() gives what a host needs to choose its block length and workers:
// the median, the tail and the calls that came close to or missed the block
// period.
class CallTimes {
  public:
    explicit CallTimes(size_t calls);

    void Add(double seconds) {
        if (m_count < m_seconds.size()) m_seconds[m_count++] = seconds;
    }

    struct Summary {
        double median = 0, p99 = 0, p999 = 0, max = 0;  // seconds
        size_t maxAt = 0;                               // index of the longest call
        size_t overHalf = 0, overPeriod = 0;            // calls over 50 % / 100 % of it
        size_t calls = 0;
    };
    Summary Summarize(double period) const;

  private:
    std::vector<double> m_seconds;
    size_t m_count = 0;
};
