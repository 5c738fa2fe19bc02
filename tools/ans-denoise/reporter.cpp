/*
 * Prints messages and a progress bar on standard error, sharing the one line between them. A
 * ticker thread redraws the bar while the working code reports finished audio through an atomic
 * counter. The mutex covers printing and drawing, so a message first wipes the bar and the next
 * tick puts it back. Quiet mode silences warnings, notices, summaries and the bar, but not errors
 * or relayed lines.
 */
#include "reporter.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "ans.h"
#include "interrupt.h"
#include "stream_stats.h"

namespace denoise {
namespace {

constexpr double kMinProgressSeconds = 5.0;  // shorter files finish before a bar helps
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

std::string formatLevel(double dbfs) {
    if (std::isinf(dbfs)) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", dbfs);
    return text;
}

std::string formatSpeed(double audioSeconds, double wallSeconds) {
    char text[32];
    if (wallSeconds <= 0.0 || audioSeconds <= 0.0) return "--x real time";
    std::snprintf(text, sizeof text, "%.0fx real time", audioSeconds / wallSeconds);
    return text;
}

}  // namespace

std::string formatSummary(const StreamStats& stats) {
    const double seconds = stats.rate > 0 ? static_cast<double>(stats.frames) / stats.rate : 0.0;
    char text[256];
    std::snprintf(
        text, sizeof text,
        ": %.2f s, %d ch, %d Hz, frame %d (%.3g ms), depth %.3g dB%s, %s, "
        "level in %s, out %s",
        seconds, stats.channels, stats.rate, stats.frame, 1000.0 * stats.frame / stats.rate,
        stats.depthDb, stats.mode == ANS_MODE_SPEECH ? " speech mode" : "",
        formatSpeed(seconds, stats.wallSeconds).c_str(), formatLevel(stats.input.dbfs()).c_str(),
        formatLevel(stats.output.dbfs()).c_str());
    // The name is joined outside the fixed buffer, so a long path cannot push the figures out of
    // it.
    return stats.name + text;
}

Reporter::Reporter(bool quiet) : quiet_(quiet), terminal_(isatty(STDERR_FILENO) == 1) {}

Reporter::~Reporter() {
    stopProgress();
}

void Reporter::error(const std::string& message) {
    print("ans-denoise: " + message);
}

void Reporter::warning(const std::string& message) {
    if (!quiet_) print("ans-denoise: warning: " + message);
}

void Reporter::notice(const std::string& message) {
    if (!quiet_) print("ans-denoise: " + message);
}

void Reporter::summary(const std::string& line) {
    if (!quiet_) print(line);
}

void Reporter::relay(const std::string& line) {
    print(line);
}

void Reporter::print(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (barShown_) std::fputs("\r\033[K", stderr);
    barShown_ = false;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void Reporter::startProgress(double totalSeconds) {
    // The minimum also keeps drawBar() from dividing by zero, and the ticking_ test keeps a
    // running thread from being assigned over.
    if (quiet_ || !terminal_ || totalSeconds <= kMinProgressSeconds || ticking_) return;
    totalSeconds_ = totalSeconds;
    doneMicros_ = 0;
    start_ = std::chrono::steady_clock::now();
    ticking_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drawBar();
    }
    // A new thread inherits the signal mask of its creator, so the block must be in place before
    // the thread starts.
    const SignalsBlocked blocked;  // interrupts go to the thread that reads
    ticker_ = std::thread(&Reporter::tickLoop, this);
}

void Reporter::advance(uint64_t frames, int rate) {
    // 480 frames at 48000 Hz add 10000 microseconds. The rate must not be 0.
    doneMicros_.fetch_add(frames * 1000000u / static_cast<uint64_t>(rate),
                          std::memory_order_relaxed);
}

void Reporter::stopProgress() {
    if (!ticker_.joinable()) return;
    {
        // Changing the flag under the mutex keeps the ticker from missing the wake-up between its
        // test and its wait. The lock is released before join, as the ticker needs it to leave.
        std::lock_guard<std::mutex> lock(mutex_);
        ticking_ = false;
    }
    wake_.notify_all();
    ticker_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (barShown_) std::fputs("\r\033[K", stderr);
    barShown_ = false;
    std::fflush(stderr);
}

void Reporter::tickLoop() {
    // The wait releases the mutex, so messages can print between ticks; drawBar() runs with it
    // held.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kTick, [this] { return !ticking_; })) drawBar();
}

void Reporter::drawBar() {
    // Capped at the total, so the bar cannot outgrow its width.
    const double done = std::fmin(totalSeconds_, doneMicros_.load(std::memory_order_relaxed) / 1e6);
    const double fraction = done / totalSeconds_;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string bar(kBarWidth, '.');
    bar.replace(0, static_cast<size_t>(fraction * kBarWidth),
                static_cast<size_t>(fraction * kBarWidth), '#');
    char left[32] = "--:-- left";
    if (done > 0.0 && wall > 0.0) {
        // Assumes the average speed so far continues: with 20 of 60 seconds done in 2, the
        // remaining 40 take 4, shown as "0:04 left".
        const int seconds = static_cast<int>(std::lround((totalSeconds_ - done) * wall / done));
        std::snprintf(left, sizeof left, "%d:%02d left", seconds / 60, seconds % 60);
    }
    // The closing escape erases what a longer previous line left behind.
    std::fprintf(stderr, "\r[%s] %3.0f%%  %s  %s\033[K", bar.c_str(), 100.0 * fraction,
                 formatSpeed(done, wall).c_str(), left);
    std::fflush(stderr);
    barShown_ = true;
}

}  // namespace denoise
