// Long run of one live stream through the public API: 48 kHz, 8 channels
// (or the given rate and channel count), 10 ms blocks, paced at real time, a
// talker over changing noise and a depth change every 3 s. Checks that the
// resident memory and the thread count stay flat after the first second and
// that every output sample is finite and bounded; prints the figures, among
// them the distribution of the time per call against the block period, and
// exits with 1 on any failure. --load keeps every other core busy with a
// spinning process for the length of the run; --mlock locks all memory,
// present and future, as a real-time host would (mlockall).
//
//   ans_soak [SECONDS] [--no-workers] [--unpaced] [--load] [--mlock] [--rate HZ]
//            [--channels C]
//   (default 3600 s, 48000 Hz, 8 channels)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ans.h"
#include "call_times.h"
#include "cpu_load.h"
#include "speech_scene.h"
#include "thread_count.h"

namespace {

constexpr int kCallsPerSecond = 100;  // 10 ms blocks
constexpr int kDepthEvery = 3 * kCallsPerSecond;
constexpr long kRssSlackKiB = 512;    // page-granular noise; no per-call growth fits in it
constexpr float kOutputBound = 4.0f;  // inputs stay within [-1, 1]

struct Options {
    double seconds = 3600.0;
    bool workers = true;
    bool paced = true;
    bool load = false;
    bool lock = false;
    int rate = 48000;
    int channels = 8;
};

// Fills options from the command line and returns false on anything it can't use. Whatever is not
// a known flag is read as the run length, so a trailing "--rate" without a value also lands there:
// strtod consumes nothing, *end is '-', and the argument is rejected.
bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-workers") {
            options.workers = false;
        } else if (arg == "--unpaced") {
            options.paced = false;
        } else if (arg == "--load") {
            options.load = true;
        } else if (arg == "--mlock") {
            options.lock = true;
        } else if ((arg == "--rate" || arg == "--channels") && i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            // atoi gives 0 for text that doesn't start with a number, so this rejects such text
            // along with zero and negative values.
            if (value <= 0) return false;
            (arg == "--rate" ? options.rate : options.channels) = value;
        } else {
            char* end = nullptr;
            options.seconds = std::strtod(argv[i], &end);
            // Written as !(x > 0) rather than x <= 0 so that NaN, which strtod accepts, is
            // rejected too.
            if (*end != '\0' || !(options.seconds > 0)) return false;
        }
    }
    return true;
}

// Resident set in KiB, read without allocating.
long ResidentKiB() {
    char text[128] = {};
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return -1;
    // Reading one byte less than the zeroed buffer holds leaves a terminator for sscanf.
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    long size = 0, resident = 0;
    if (got <= 0 || std::sscanf(text, "%ld %ld", &size, &resident) != 2) return -1;
    // The second field of statm counts pages, so with 4096-byte pages each one adds 4 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// User plus system time of all threads in this process. RUSAGE_SELF leaves out child processes, so
// the spinners of --load don't count.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// What the run saw; failures are counted, the first of each kind is named.
struct Figures {
    // The suffixes mark the moments of reading: Before is ahead of ansInit, Init right after it,
    // Base after the first second, End after the last call. The fault figures are running totals,
    // so only their differences mean anything.
    long rssBefore = 0, rssBase = 0, rssMax = 0, rssEnd = 0;
    long faultsBefore = 0, faultsInit = 0, faultsBase = 0, faultsEnd = 0;
    int threadsBase = 0, threadsMin = 0, threadsMax = 0;
    long calls = 0, nonFinite = 0, aboveBound = 0;
    float inputPeak = 0, outputPeak = 0;
    double processSeconds = 0;
    double pauseIn = 0, pauseOut = 0;  // energies while the talker is silent
};

// Takes one reading of memory and threads. The baseline call must come first: it sets the minimum
// and maximum to real readings, whereas a threadsMin left at its initial 0 would stay there and be
// reported as a changed thread count.
void Sample(Figures& f, bool baseline) {
    const long rss = ResidentKiB();
    const int threads = ans_test::ThreadCount();
    if (baseline) {
        f.faultsBase = PageFaults();
        f.rssBase = f.rssMax = rss;
        f.threadsBase = f.threadsMin = f.threadsMax = threads;
    }
    f.rssMax = std::max(f.rssMax, rss);
    f.threadsMin = std::min(f.threadsMin, threads);
    f.threadsMax = std::max(f.threadsMax, threads);
    f.rssEnd = rss;
}

void Progress(const Figures& f, double audioSeconds) {
    // The small constants keep the ratio and its logarithm finite when no pause has been heard
    // yet; both energies are then 0 and the result is 0 dB. Output energy at a hundredth of the
    // input's prints as -20 dB.
    std::printf(
        "soak: %7.0f s  RSS %ld KiB (max %ld)  threads %d  peak %.3f  noise in pauses %.1f dB\n",
        audioSeconds, f.rssEnd, f.rssMax, f.threadsMax, f.outputPeak,
        10 * std::log10((f.pauseOut + 1e-30) / (f.pauseIn + 1e-30)));
    std::fflush(stdout);
}

void CheckOutput(Figures& f, const std::vector<float>& out) {
    for (float y : out) {
        if (!std::isfinite(y)) {
            if (f.nonFinite++ == 0) std::printf("soak: non-finite output at call %ld\n", f.calls);
            // Skipping the sample keeps an infinity from fixing outputPeak at infinity for the
            // rest of the run.
            continue;
        }
        const float a = std::fabs(y);
        f.outputPeak = std::max(f.outputPeak, a);
        // The increment runs only when the bound is exceeded, so every such sample is counted but
        // only the first is printed. f.calls is the zero-based index of the current call, as the
        // main loop advances it after the checks.
        if (a > kOutputBound && f.aboveBound++ == 0) {
            std::printf("soak: output %g at call %ld exceeds %g\n", y, f.calls, kOutputBound);
        }
    }
}

void PrintCallTimes(const CallTimes& times, double period) {
    const CallTimes::Summary s = times.Summarize(period);
    std::printf(
        "soak: per call: median %.3f ms  p99 %.3f ms  p99.9 %.3f ms  max %.3f ms (call %zu)  "
        "over 50%% %zu  over 100%% %zu  of %zu calls, period %.0f ms\n",
        s.median * 1e3, s.p99 * 1e3, s.p999 * 1e3, s.max * 1e3, s.maxAt, s.overHalf, s.overPeriod,
        s.calls, period * 1e3);
}

}  // namespace

// Sets up the load, the memory lock and the engine, runs the paced loop, then releases everything
// and judges the figures. Returns 0 on a pass, 1 on any failure and 2 on bad arguments.
int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: ans_soak [SECONDS] [--no-workers] [--unpaced] [--load] [--mlock] "
                     "[--rate HZ] [--channels C]\n");
        return 2;
    }
    const int rate = options.rate, channels = options.channels;
    const int frameLen = rate / kCallsPerSecond;
    const long totalCalls = std::lround(options.seconds * kCallsPerSecond);
    // The children are forked before the engine exists and before the first memory and fault
    // readings, so they copy none of its state and the cost of forking stays out of the figures.
    std::unique_ptr<CpuLoad> load(options.load ? new CpuLoad : nullptr);
    // MCL_FUTURE also covers what is allocated from here on, so the lock must come before the
    // call-time storage and the engine.
    if (options.lock && mlockall(MCL_CURRENT | MCL_FUTURE) != 0) {
        std::printf("soak: FAIL: mlockall: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf(
        "soak: %.0f s of audio, %d Hz, %d channels, %d-sample blocks, workers %s, %s,%s %s\n",
        options.seconds, rate, channels, frameLen, options.workers ? "on" : "off",
        options.paced ? "paced at real time" : "as fast as possible",
        options.lock ? " memory locked," : "",
        load ? ("other cores loaded (" + std::to_string(load->processes()) + " spinners)").c_str()
             : "no added load");
    std::fflush(stdout);

    Figures f;
    // Allocated ahead of the readings below so that it isn't charged to the engine. An hour is
    // 360000 calls, about 2.8 MiB of doubles, which would break the 512 KiB limit if its pages
    // came in during the run.
    CallTimes times(static_cast<size_t>(totalCalls));
    f.rssBefore = ResidentKiB();
    f.faultsBefore = PageFaults();
    static const float kDepths[] = {-20.0f, -45.0f, -10.0f, -90.0f, -30.0f, -3.0f, NAN, -60.0f};
    ansHandle engine = ansInit(frameLen, channels, rate, kDepths[0], options.workers);
    f.faultsInit = PageFaults();
    if (engine == nullptr) {
        std::printf("soak: FAIL: ansInit returned null\n");
        return 1;
    }
    SpeechScene scene(rate, channels, 2024);
    std::vector<float> in(static_cast<size_t>(frameLen * channels)), out(in.size());
    bool previousSilent = false;

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (; f.calls < totalCalls; ++f.calls) {
        // Each depth lasts 300 calls and the list of 8 repeats every 24 s; call 1800 picks index
        // 6, the NaN, so the output checks also cover a depth that is not a number. The 8 must
        // match the length of kDepths.
        if (f.calls % kDepthEvery == 0) ansSet(engine, kDepths[f.calls / kDepthEvery % 8]);
        const bool silent = scene.Fill(in.data(), frameLen);

        // Only ansProcess lies between the two clock readings; making the scene and checking the
        // output stay out of the call times.
        const auto before = std::chrono::steady_clock::now();
        ansProcess(engine, in.data(), out.data());
        const double took = Seconds(std::chrono::steady_clock::now() - before);
        f.processSeconds += took;
        times.Add(took);

        CheckOutput(f, out);
        for (float x : in) f.inputPeak = std::max(f.inputPeak, std::fabs(x));
        if (silent) {
            for (float x : in) f.pauseIn += static_cast<double>(x) * x;
        }
        // If the input is silent in calls 10 to 12, its energy is summed there and that of the
        // output in calls 11 to 13, so both sums cover the same audio.
        if (previousSilent) {  // the output is one block late
            for (float y : out) f.pauseOut += static_cast<double>(y) * y;
        }
        previousSilent = silent;

        // True at calls 99, 199 and so on, once a full second has been processed. The first of
        // these is the baseline, which leaves start-up growth out of the checks.
        if (f.calls % kCallsPerSecond == kCallsPerSecond - 1) {
            Sample(f, f.calls == kCallsPerSecond - 1);
            const long second = (f.calls + 1) / kCallsPerSecond;
            if (second % 60 == 0) Progress(f, static_cast<double>(second));
        }
        if (options.paced) {
            deadline.tv_nsec += 1000000000L / kCallsPerSecond;
            // clock_nanosleep rejects a tv_nsec of a full second or more, so the excess is
            // carried: 995000000 + 10000000 becomes 5000000 in the next second. One subtraction is
            // enough because a step is shorter than a second.
            if (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_nsec -= 1000000000L;
                ++deadline.tv_sec;
            }
            // Sleeping until an absolute time keeps delays from adding up: after a late call the
            // deadline has already passed, the sleep returns at once and the loop catches up.
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        }
    }
    const double wall = Seconds(std::chrono::steady_clock::now() - start);
    const double cpu = CpuSeconds() - cpuStart;
    // A run shorter than one second has taken no baseline, so threadsBase is still 0 and this
    // reading becomes it. It must come before ansRelease, while the workers still exist.
    Sample(f, f.threadsBase == 0);
    f.faultsEnd = PageFaults();
    ansRelease(engine);
    load.reset();
    // The engine is expected to run one worker per channel: with 8 channels and 9 threads at the
    // baseline, 1 should remain.
    const int threadsWanted = f.threadsBase - (options.workers ? channels : 0);
    const int threadsAfter = ans_test::ThreadCountOnceAt(threadsWanted);

    const double audio = static_cast<double>(f.calls) / kCallsPerSecond;
    std::printf("soak: %.1f s of audio in %ld calls, %.1f s wall, %.1f s CPU\n", audio, f.calls,
                wall, cpu);
    // Audio length over time spent in ansProcess alone, so pacing sleeps don't lower it: 60 s of
    // audio processed in 3 s prints 20.0x.
    std::printf("soak: processing %.2f s: %.1fx real time\n", f.processSeconds,
                audio / f.processSeconds);
    PrintCallTimes(times, 1.0 / kCallsPerSecond);
    std::printf("soak: page faults: %ld in ansInit, %ld in the first second, %ld after\n",
                f.faultsInit - f.faultsBefore, f.faultsBase - f.faultsInit,
                f.faultsEnd - f.faultsBase);
    std::printf("soak: RSS %ld KiB before the engine, %ld after 1 s, %ld at the end, %ld max\n",
                f.rssBefore, f.rssBase, f.rssEnd, f.rssMax);
    std::printf("soak: threads %d after 1 s, %d..%d during the run, %d after release\n",
                f.threadsBase, f.threadsMin, f.threadsMax, threadsAfter);
    std::printf(
        "soak: input peak %.3f, output peak %.3f, %ld non-finite, %ld above %g; noise in "
        "pauses %.1f dB\n",
        f.inputPeak, f.outputPeak, f.nonFinite, f.aboveBound, kOutputBound,
        10 * std::log10((f.pauseOut + 1e-30) / (f.pauseIn + 1e-30)));

    std::vector<std::string> failures;
    if (f.rssMax - f.rssBase > kRssSlackKiB) failures.push_back("resident memory grew");
    // Both limits start at the baseline reading, so any later sample that differs from it, up or
    // down, sets them apart.
    if (f.threadsMin != f.threadsMax) failures.push_back("thread count changed");
    // The extra one is the main thread.
    if (options.workers && f.threadsBase < channels + 1) failures.push_back("workers missing");
    if (threadsAfter != threadsWanted) {
        failures.push_back("workers left after release");
    }
    if (f.nonFinite > 0) failures.push_back("non-finite output");
    if (f.aboveBound > 0) failures.push_back("output out of bounds");
    for (const std::string& failure : failures) std::printf("soak: FAIL: %s\n", failure.c_str());
    if (failures.empty()) std::printf("soak: PASS\n");
    return failures.empty() ? 0 : 1;
}
