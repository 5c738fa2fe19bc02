/*
 * Chooses a block length for a stream and starts the suppression engine with it. planFrame comes
 * first, and its sample count is what the Engine constructor expects as `frame`.
 */
#include "engine.h"

#include <cmath>
#include <cstdio>

#include "interrupt.h"
#include "tool_error.h"

namespace denoise {
namespace {

std::string formatMs(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g ms", ms);
    return text;
}

// Worker threads inherit the signal mask: they leave interrupts to the
// thread that reads the input.
ansHandle startEngine(int frame, int channels, int rate, float depthDb, bool workers) {
    // A named object lives until ansInit has returned; an unnamed temporary would be gone before
    // the call.
    const SignalsBlocked blocked;
    return ansInit(frame, channels, rate, depthDb, workers ? 1 : 0);
}

}  // namespace

FramePlan planFrame(double frameMs, int rate) {
    FramePlan plan;
    // Left unrounded so that both limits are tested against the length really asked for: 10 ms at
    // 48000 Hz is 480 samples, while 0.01 ms at 44100 Hz is 0.441 and draws the short-frame
    // notice.
    const double exact = rate * frameMs / 1000.0;
    const int longest = ANS_MAX_FRAME_LEN(rate);
    if (exact > longest) {
        plan.samples = longest;
        plan.notice = "frame " + formatMs(frameMs) + " is longer than the " +
                      std::to_string(longest) + " samples allowed at " + std::to_string(rate) +
                      " Hz; using " + std::to_string(longest) + " samples (" +
                      formatMs(1000.0 * longest / rate) + ")";
        return plan;
    }
    plan.samples = ansFrameLenForMs(rate, frameMs);
    if (exact < 0.5) {
        plan.notice = "frame " + formatMs(frameMs) + " is shorter than one sample at " +
                      std::to_string(rate) + " Hz; using 1 sample";
    }
    return plan;
}

Engine::Engine(const std::string& name, int frame, int channels, int rate, float depthDb, int mode,
               bool workers)
    : handle_(startEngine(frame, channels, rate, depthDb, workers)) {
    // Throwing here skips the destructor, which is right because there is no handle to release.
    if (handle_ == nullptr)
        throw fileError(name, "the noise suppressor cannot take " + std::to_string(channels) +
                                  " channels at " + std::to_string(rate) + " Hz with " +
                                  std::to_string(frame) + "-sample blocks");
    ansSetMode(handle_, mode);  // a mode from parseOptions, which ansSetMode takes
}

}  // namespace denoise
