// libFuzzer target for the plugins' stream adapter, the FIFO between a host's
// blocks and the engine's. The input chooses a rate (common ones, edges, any
// value) and 1 to 3 channels, then operations: runs of 0 to 100000 samples
// (in place or not, any channel's input or output absent), depth changes of
// any bit pattern, and restarts (a host's deactivate/activate) at any depth.
//
// Checks: the adapter is valid exactly at the rates the library accepts; its
// latency is 2N - 1 for N = 10 ms capped at the library's longest block; and
// every output sample is, bit for bit, the library's own output on the same
// stream (one engine fed N-sample blocks, the same depth calls before the
// same blocks, a new engine at each restart) delayed by that latency, with
// silence before it. Any failure aborts with a message.
//
// Input layout, read front to back (zeros once the input is exhausted): the
// rate as the engine fuzzer reads it, a channel byte, then operations:
// op % 4 == 0 is setDepth and op % 4 == 1 restart, each with a depth read as
// the engine fuzzer reads it; otherwise a run whose size mode is op / 4 % 4
// (0 to 15, 0 to 1023, 0 to 4095 or 0 to 100000 from the next bytes), then a
// flags byte (bit 0 in place; bits 1-3 and 4-6 drop a channel's input or
// output) and a seed byte for the samples.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ans.h"
#include "fuzz_input.h"
#include "stream_adapter.h"

namespace {

using namespace ans_fuzz;
using ans_plugins::StreamAdapter;

constexpr int kMaxChannels = 3;
constexpr uint32_t kMaxRun = 100000;
constexpr uint64_t kMaxBlocks = 60;  // engine blocks per input, to keep runs short

void Fail(const char* what, uint64_t sample) {
    std::fprintf(stderr, "stream_adapter_fuzzer: %s (sample %llu of the stream)\n", what,
                 static_cast<unsigned long long>(sample));
    std::abort();
}

// The library's own output for the stream the adapter sees, built block by
// block as the samples arrive: an engine output sample j answers input j - N.
class Reference {
  public:
    Reference(int32_t rate, int32_t channels, int32_t frame)
        : m_rate(rate), m_channels(channels), m_frame(frame), m_block(frame * channels) {}
    ~Reference() { ansRelease(m_engine); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    void Restart(float depth) {
        ansRelease(m_engine);
        m_engine = ansInit(m_frame, m_channels, m_rate, depth, 0);
        if (m_engine == nullptr) Fail("the reference engine cannot be created", 0);
        m_pending.clear();
        m_output.clear();
        m_samples = 0;
    }
    void Set(float depth) { ansSet(m_engine, depth); }

    // One sample per channel, interleaved.
    void Push(const float* frame) {
        m_pending.insert(m_pending.end(), frame, frame + m_channels);
        ++m_samples;
        if (m_pending.size() < m_block) return;
        const std::size_t at = m_output.size();
        m_output.resize(at + m_block);
        ansProcess(m_engine, m_pending.data(), m_output.data() + at);
        m_pending.clear();
    }

    // What the adapter must emit for stream sample t, channel c: the engine's
    // output N - 1 samples earlier, so 2N - 1 after the input; silence first.
    float Expected(uint64_t t, int c) const {
        if (t + 1 < static_cast<uint64_t>(m_frame)) return 0.0f;
        const uint64_t j = t + 1 - static_cast<uint64_t>(m_frame);
        if (j * m_channels >= m_output.size()) Fail("reference output missing", t);
        return m_output[j * m_channels + static_cast<uint64_t>(c)];
    }
    uint64_t Samples() const { return m_samples; }

  private:
    const int32_t m_rate, m_channels, m_frame;
    const std::size_t m_block;
    ansHandle m_engine = nullptr;
    std::vector<float> m_pending, m_output;
    uint64_t m_samples = 0;
};

uint32_t ReadRunSize(Reader& in, uint8_t op) {
    switch (op / 4 % 4) {
        case 0:
            return in.Byte() % 16;
        case 1:
            return (in.Byte() << 8 | in.Byte()) % 1024;
        case 2:
            return (in.Byte() << 8 | in.Byte()) % 4096;
        default:
            return in.U32() % (kMaxRun + 1);
    }
}

// One host run: buffers as a host lays them out, the adapter's answer
// compared with the reference sample by sample.
void Run(StreamAdapter& adapter, Reference& reference, int channels, uint32_t n, uint8_t flags,
         uint8_t seed) {
    const bool inPlace = flags & 1;
    std::vector<std::vector<float>> input(channels, std::vector<float>(n));
    std::vector<std::vector<float>> output(channels, std::vector<float>(n, -1.0f));
    Lcg rng(seed * 2654435761u + n);
    const float level = seed % 4 == 0 ? 32768.0f : 0.5f;  // int16 scale now and then
    for (auto& channel : input) {
        for (float& x : channel) x = level * rng.Uniform();
    }
    const std::vector<std::vector<float>> given = input;  // in place overwrites input
    const float* in[kMaxChannels] = {};
    float* out[kMaxChannels] = {};
    for (int c = 0; c < channels; ++c) {
        const bool noInput = flags >> (1 + c) & 1, noOutput = flags >> (4 + c) & 1;
        in[c] = noInput ? nullptr : input[c].data();
        out[c] = noOutput ? nullptr : inPlace ? input[c].data() : output[c].data();
    }
    adapter.run(in, out, n);

    const uint64_t first = reference.Samples();
    float frame[kMaxChannels];
    for (uint32_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) frame[c] = in[c] ? given[c][i] : 0.0f;
        reference.Push(frame);
    }
    for (int c = 0; c < channels; ++c) {
        if (out[c] == nullptr) continue;
        for (uint32_t i = 0; i < n; ++i) {
            const float want = reference.Expected(first + i, c);
            if (std::memcmp(&out[c][i], &want, sizeof want) != 0) {
                std::fprintf(stderr, "channel %d: adapter %.9g, library %.9g\n", c,
                             static_cast<double>(out[c][i]), static_cast<double>(want));
                Fail("output differs from the library's", first + i);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const int32_t rate = ReadRate(in);
    const int channels = 1 + in.Byte() % kMaxChannels;

    StreamAdapter adapter(rate, channels);
    const bool accepted = rate > 0 && rate <= ANS_MAX_SAMPLE_RATE;
    if (adapter.valid() != accepted) Fail("valid() disagrees with the library's rate limits", 0);
    if (!accepted) return 0;
    const int32_t frame =
        std::clamp((rate + 50) / 100, int32_t{1}, int32_t{ANS_MAX_FRAME_LEN(rate)});
    if (adapter.latency() != static_cast<uint32_t>(2 * frame - 1)) Fail("wrong latency", 0);

    Reference reference(rate, channels, frame);
    reference.Restart(ANS_DEPTH_DEFAULT_DB);
    uint64_t budget = kMaxBlocks * static_cast<uint64_t>(frame);  // samples left to run
    while (!in.Empty() && budget > 0) {
        const uint8_t op = in.Byte();
        if (op % 4 == 0) {
            const float depth = ReadDepth(in);
            adapter.setDepth(depth);
            reference.Set(depth);
        } else if (op % 4 == 1) {
            const float depth = ReadDepth(in);
            adapter.restart(depth);
            reference.Restart(depth);
        } else {
            const uint32_t n =
                static_cast<uint32_t>(std::min<uint64_t>(ReadRunSize(in, op), budget));
            const uint8_t flags = in.Byte();
            Run(adapter, reference, channels, n, flags, in.Byte());
            budget -= n;
        }
    }
    return 0;
}
