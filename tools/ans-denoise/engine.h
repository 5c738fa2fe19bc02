// One noise-suppression engine with the block length chosen for a stream.
#pragma once

#include <string>

#include "ans.h"

namespace denoise {

struct FramePlan {
    int samples = 0;     // block length in samples per channel
    std::string notice;  // non-empty when the requested length had to change
};

// Block length for `frameMs` at `rate`: rounded to whole samples, at least
// one, at most the longest the engine takes at that rate.
FramePlan planFrame(double frameMs, int rate);

class Engine {
  public:
    // Throws a ToolError naming `name` when the engine refuses the stream.
    Engine(const std::string& name, int frame, int channels, int rate, float depthDb, int mode,
           bool workers);
    ~Engine() { ansRelease(handle_); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void process(const float* in, float* out) { ansProcess(handle_, in, out); }

  private:
    ansHandle handle_;
};

}  // namespace denoise
