// The machine's own cost of the workers' hand-over: one mutex/condition-
// variable round trip to another thread and back, as the engine does per
// channel (wake the worker, wait until it reports).
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench_support.h"

namespace ans_bench {
namespace {

class Signal {
  public:
    void Notify() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notified = true;
        m_condition.notify_one();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return m_notified; });
        m_notified = false;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_notified = false;
};

void TimeRoundTrip(benchmark::State& state) {
    Signal work, done;
    bool quit = false;
    std::thread worker([&] {
        for (;;) {
            work.Wait();
            if (quit) return;
            done.Notify();
        }
    });
    for (auto _ : state) {
        work.Notify();
        done.Wait();
    }
    quit = true;
    work.Notify();
    worker.join();
}

}  // namespace

void RegisterHandOver() {
    const Entry e{Kind::kHandOver, 0, 0, 0, 1};
    Register(e, [](benchmark::State& s) { TimeRoundTrip(s); });
}

}  // namespace ans_bench
