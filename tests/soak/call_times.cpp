/*
 * Reduces the recorded call times to a summary: the longest call and the counts over the limits
 * come from the times in call order, the percentiles from a sorted copy.
 */
#include "call_times.h"

#include <algorithm>
#include <cmath>

CallTimes::CallTimes(size_t calls) : m_seconds(calls, 0.0) {}

CallTimes::Summary CallTimes::Summarize(double period) const {
    Summary s;
    s.calls = m_count;
    if (m_count == 0) return s;
    const auto first = m_seconds.begin(), last = first + static_cast<std::ptrdiff_t>(m_count);
    s.maxAt = static_cast<size_t>(std::max_element(first, last) - first);
    s.overHalf =
        static_cast<size_t>(std::count_if(first, last, [&](double t) { return t > period / 2; }));
    s.overPeriod =
        static_cast<size_t>(std::count_if(first, last, [&](double t) { return t > period; }));
    std::vector<double> sorted(first, last);
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: the smallest time that at least the fraction q of the calls do not exceed.
    const auto rank = [&](double q) {
        // With 5 calls, q = 0.5 gives ceil(2.5) = 3 and so sorted[2]; with 10 calls, q = 0.99
        // gives the last.
        const auto k = static_cast<size_t>(std::ceil(q * static_cast<double>(m_count)));
        return sorted[std::max<size_t>(k, 1) - 1];
    };
    s.median = rank(0.5);
    s.p99 = rank(0.99);
    s.p999 = rank(0.999);
    s.max = sorted.back();
    return s;
}
