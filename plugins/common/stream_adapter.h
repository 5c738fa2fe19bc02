// Adapts the host's block sizes to the engine's fixed 10 ms block.
#ifndef ANS_PLUGINS_STREAM_ADAPTER_H
#define ANS_PLUGINS_STREAM_ADAPTER_H

#include <ans.h>

#include <cstdint>
#include <vector>

namespace ans_plugins {

// The mode a "Speech mode" toggle port selects: above zero (a LADSPA
// toggle's "on", an LV2 enumeration's 1) is speech mode; zero, below zero and
// NaN are the default mode.
int32_t modeOfToggle(float control);

// Samples per channel in one engine block at this rate: 10 ms, capped at the
// largest block the library accepts (ANS_MAX_FRAME_LEN). 0 when the library
// cannot run at this rate.
int32_t blockLength(int32_t sampleRate);

// A FIFO in front of one engine. Every input sample enters a block of N
// samples; the engine processes a block as soon as its last sample is in,
// and each output sample is read N - 1 samples after its block position was
// filled. Together with the engine's own one-block lag the stream is delayed
// by exactly 2N - 1 samples, whatever sample counts the host passes to run().
class StreamAdapter {
  public:
    // Allocates everything; valid() tells whether the engine could be created.
    StreamAdapter(int32_t sampleRate, int32_t channels);
    ~StreamAdapter();
    StreamAdapter(const StreamAdapter&) = delete;
    StreamAdapter& operator=(const StreamAdapter&) = delete;

    bool valid() const { return engine_ != nullptr; }
    uint32_t latency() const { return 2 * frame_ - 1; }

    // Starts the stream afresh: a new engine (whose band weights follow this
    // depth) in the toggle's mode, empty FIFO, silent history. Not real-time
    // safe.
    void restart(float controlDb, float modeToggle = 0.0f);

    // Real-time safe: hands a changed control value to the engine, which
    // applies it from its next block. The library's depth policy applies to
    // control values as they come (clamped to the range, NaN as the
    // shallowest depth), so the plugins keep no rule of their own.
    void setDepth(float controlDb);

    // Real-time safe: the engine switches mode from its next block (without a
    // click; the library keeps the noise estimate across the switch).
    void setMode(float modeToggle);

    // Real-time safe. in[c] / out[c] hold n samples of channel c; in and out
    // may alias. A null input reads as silence, a null output is skipped.
    void run(const float* const* in, float* const* out, uint32_t n);

  private:
    int32_t rate_;
    uint32_t channels_;
    uint32_t frame_;
    uint32_t fill_ = 0;                     // samples of the current block already in
    float control_ = ANS_DEPTH_DEFAULT_DB;  // the last control value, as given
    int32_t mode_ = ANS_MODE_DEFAULT;       // the engine's mode
    ansHandle engine_ = nullptr;
    std::vector<float> input_;   // block being filled, interleaved
    std::vector<float> output_;  // last block the engine returned, interleaved
};

}  // namespace ans_plugins

#endif
