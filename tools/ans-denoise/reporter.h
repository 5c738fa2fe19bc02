// Everything ans-denoise prints on stderr: errors, warnings, notices, the
// per-file summary and, on a terminal, a progress bar. Safe to call from the
// batch worker threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace denoise {

class Reporter {
  public:
    explicit Reporter(bool quiet);
    ~Reporter();
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    void error(const std::string& message);    // always shown
    void warning(const std::string& message);  // unless quiet
    void notice(const std::string& message);   // unless quiet
    void summary(const std::string& line);     // unless quiet
    void relay(const std::string& line);       // a line another ans-denoise printed

    // Shows a bar over `totalSeconds` of audio when stderr is a terminal,
    // output is not quiet and the audio is long enough to be worth it.
    void startProgress(double totalSeconds);
    void advance(uint64_t frames, int rate);  // cheap, lock-free
    void stopProgress();

  private:
    void print(const std::string& line);
    void drawBar();  // caller holds mutex_
    void tickLoop();

    const bool quiet_;
    const bool terminal_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread ticker_;
    bool ticking_ = false;
    bool barShown_ = false;
    double totalSeconds_ = 0.0;
    std::atomic<uint64_t> doneMicros_{0};
    std::chrono::steady_clock::time_point start_;
};

}  // namespace denoise
