// libFuzzer target for the public API. The input chooses a configuration
// (any rate, frame length and channel count, at, inside and outside the
// limits; any depth; workers on or off; in place or not) and a stream of
// blocks of any bit pattern with depth changes in between.
//
// Checks: ansInit returns null exactly when an argument is outside the
// documented limits; ansSetMode takes exactly the documented modes; every output sample is finite,
// whatever the input; once three blocks in a row hold finite samples of ordinary size, the output
// is no larger than the three blocks it comes from allow (the gains never exceed 1); an engine with
// workers gives the same bits as one without. Any failure aborts with a message.
//
// Input layout, read front to back (zeros once the input is exhausted):
//   rate, frame length, channels, depth: a mode byte each, then the bytes
//   that mode reads; a flags byte (bits 0-2 all set: workers, one input in
//   eight, as starting threads costs more than the blocks; bit 3 in place;
//   bit 4 the speech mode from the start); then operations: op % 8 == 7 is
//   ansSetMode with a mode byte (and what it reads) when op / 8 is odd, else
//   ansSet with a depth read as above; any other op is op % 8 + 1 blocks of pattern op / 8 from a
//   4-byte seed (one more for each further block), so that a short input reaches past the
//   estimator's start-up frames. An input runs at most kChannelBlockBudget
//   channel transforms (at most kMaxBlocks blocks, kMaxWorkerBlocks with
//   workers): mono runs long streams, 8 channels a few blocks.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "ans.h"
#include "fuzz_input.h"

namespace {

using namespace ans_fuzz;

constexpr int kMaxChannelsRun = 8;  // valid larger counts are not run
constexpr int kMaxBlocks = 32;
constexpr int kMaxWorkerBlocks = 3;          // each block is a hand-over to every channel's thread
constexpr int64_t kChannelBlockBudget = 40;  // blocks times channels: the transforms' count
constexpr int kSettleBlocks = 3;             // blocks one output depends on
constexpr float kOrdinaryLimit = 1e5f;       // "ordinary size": int16 scale and below

void Fail(const char* what, int block) {
    std::fprintf(stderr, "engine_fuzzer: %s (block %d)\n", what, block);
    std::abort();
}

int32_t MaxFrameLen(int32_t rate) {
    return rate == 8000 ? 128 : rate == 16000 ? 256 : 512;
}

// The documented limits, written out independently of the library.
bool WithinLimits(int32_t frameLen, int32_t channels, int32_t rate) {
    return rate > 0 && rate <= kMaxRate && frameLen >= 1 && frameLen <= MaxFrameLen(rate) &&
           channels >= 1 && static_cast<int64_t>(frameLen) * channels <= kMaxInt;
}

int32_t ReadFrameLen(Reader& in, int32_t rate) {
    const int32_t limit = MaxFrameLen(rate);
    const int32_t outside[] = {0, -1, limit + 1, 2 * limit, kMinInt, kMaxInt};
    switch (in.Byte() % 4) {
        case 0:
            return static_cast<int32_t>(1 + in.U32() % static_cast<uint32_t>(limit));
        case 1:
            return in.Byte() % 2 ? limit : 1;
        case 2:
            return Pick(outside, in.Byte());
        default:
            return static_cast<int32_t>(in.U32());
    }
}

int32_t ReadChannels(Reader& in, int32_t frameLen) {
    static const int32_t kInvalid[] = {0, -1, kMinInt};
    switch (in.Byte() % 4) {
        case 0:
        case 1:
            return 1 + in.Byte() % kMaxChannelsRun;
        case 2:
            return Pick(kInvalid, in.Byte());
        default: {
            // From the smallest count whose block overflows 32 bits upwards.
            if (frameLen < 2) return kMaxInt;
            const int64_t c = int64_t{kMaxInt} / frameLen + 1 + in.Byte();
            return static_cast<int32_t>(c < kMaxInt ? c : kMaxInt);
        }
    }
}

enum Pattern {
    kRawBits,
    kNaN,
    kInfinity,
    kDenormal,
    kHuge,
    kInt16,
    kZero,
    kQuiet,
    kSparseSpecials,
    kMixed,
    kPatternCount
};

float Sample(int pattern, Lcg& rng) {
    const uint32_t r = rng.Next();
    const uint32_t sign = r & 0x80000000u;
    switch (pattern) {
        case kRawBits:
            return FromBits(r);
        case kNaN:
            return FromBits(sign | 0x7f800001u | (r & 0x007fffffu));
        case kInfinity:
            return FromBits(sign | 0x7f800000u);
        case kDenormal:
            return FromBits(sign | (r & 0x007fffffu));
        case kHuge:  // 2^56 up to FLT_MAX, across the 2^64 silence bound
            return FromBits(sign | (0x5b800000u + (r & 0x7fffffffu) % (0x7f800000u - 0x5b800000u)));
        case kInt16:
            return std::round(32767.0f * rng.Uniform());
        case kZero:
            return 0.0f;
        case kQuiet:
            return 0.05f * rng.Uniform();
        case kSparseSpecials: {
            static const float kSpecials[] = {NAN,    INFINITY, -INFINITY,   1e38f,
                                              -1e38f, FLT_MAX,  FLT_TRUE_MIN};
            return (r & 63) == 0 ? Pick(kSpecials, static_cast<uint8_t>(r >> 8))
                                 : 0.3f * rng.Uniform();
        }
        default:
            return Sample(static_cast<int>(r % kMixed), rng);
    }
}

bool Ordinary(float x) {
    return std::isfinite(x) && std::fabs(x) <= kOrdinaryLimit;
}

// One engine under test and, when it has workers, a twin without.
class Run {
  public:
    Run(int32_t frameLen, int32_t channels, int32_t rate, float depth, bool workers, bool inPlace)
        : m_block(static_cast<std::size_t>(frameLen) * channels),
          m_bound(2.0 * std::sqrt(2.0 * frameLen) * 1.001),
          m_inPlace(inPlace),
          m_engine(ansInit(frameLen, channels, rate, depth, workers)),
          m_twin(workers ? ansInit(frameLen, channels, rate, depth, 0) : nullptr),
          m_in(m_block),
          m_out(m_block),
          m_twinOut(m_block) {
        if (m_engine == nullptr || (workers && m_twin == nullptr)) {
            Fail("ansInit refused a configuration within the limits", -1);
        }
    }
    ~Run() {
        ansRelease(m_engine);
        ansRelease(m_twin);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Set(float depth) {
        ansSet(m_engine, depth);
        ansSet(m_twin, depth);
    }

    // Only the documented modes are taken; any other leaves the mode as it was.
    void SetMode(int32_t mode) {
        const int expected = mode == ANS_MODE_DEFAULT || mode == ANS_MODE_SPEECH ? 0 : -1;
        if (ansSetMode(m_engine, mode) != expected) Fail("ansSetMode's result", m_blocks);
        if (m_twin != nullptr && ansSetMode(m_twin, mode) != expected) {
            Fail("ansSetMode's result on the twin", m_blocks);
        }
    }

    void Block(int pattern, uint32_t seed) {
        Lcg rng(seed);
        float peak = 0.0f;
        bool ordinary = true;
        for (float& x : m_in) {
            x = Sample(pattern, rng);
            ordinary = ordinary && Ordinary(x);
            if (ordinary) peak = std::fmax(peak, std::fabs(x));
        }
        Process();
        for (float y : m_out) {
            if (!std::isfinite(y)) Fail("non-finite output", m_blocks);
        }
        m_ordinaryRun = ordinary ? m_ordinaryRun + 1 : 0;
        for (int i = kSettleBlocks - 1; i > 0; --i) m_peaks[i] = m_peaks[i - 1];
        m_peaks[0] = peak;
        if (m_ordinaryRun >= kSettleBlocks) CheckSettled();
        ++m_blocks;
    }

  private:
    void Process() {
        if (m_inPlace) {
            m_out = m_in;
            ansProcess(m_engine, m_out.data(), m_out.data());
        } else {
            ansProcess(m_engine, m_in.data(), m_out.data());
        }
        if (m_twin == nullptr) return;
        ansProcess(m_twin, m_in.data(), m_twinOut.data());
        if (std::memcmp(m_out.data(), m_twinOut.data(), m_block * sizeof(float)) != 0) {
            Fail("output with workers differs from output without", m_blocks);
        }
    }

    void CheckSettled() const {
        double peak = 0.0;
        for (float p : m_peaks) peak = std::fmax(peak, p);
        const double limit = m_bound * peak + 1e-30;
        for (float y : m_out) {
            if (std::fabs(y) > limit) Fail("output larger than its input allows", m_blocks);
        }
    }

    const std::size_t m_block;
    const double m_bound;  // |y| <= bound * peak of the last three inputs
    const bool m_inPlace;
    ansHandle m_engine;
    ansHandle m_twin;
    std::vector<float> m_in, m_out, m_twinOut;
    float m_peaks[kSettleBlocks] = {};
    int m_ordinaryRun = 0;
    int m_blocks = 0;
};

int32_t ReadMode(Reader& in) {
    static const int32_t kInvalid[] = {-1, 2, 3, kMinInt, kMaxInt};
    switch (in.Byte() % 4) {
        case 0:
            return ANS_MODE_DEFAULT;
        case 1:
            return ANS_MODE_SPEECH;
        case 2:
            return Pick(kInvalid, in.Byte());
        default:
            return static_cast<int32_t>(in.U32());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const int32_t rate = ReadRate(in);
    const int32_t frameLen = ReadFrameLen(in, rate);
    const int32_t channels = ReadChannels(in, frameLen);
    const float depth = ReadDepth(in);
    const uint8_t flags = in.Byte();
    const bool workers = (flags & 7) == 7;

    if (!WithinLimits(frameLen, channels, rate)) {
        ansHandle h = ansInit(frameLen, channels, rate, depth, workers);
        if (h != nullptr) Fail("ansInit accepted a configuration outside the limits", -1);
        return 0;
    }
    if (channels > kMaxChannelsRun) return 0;  // valid, but gigabytes of buffers

    Run run(frameLen, channels, rate, depth, workers, flags & 8);
    if (flags & 16) run.SetMode(ANS_MODE_SPEECH);
    const int maxBlocks = std::min(workers ? kMaxWorkerBlocks : kMaxBlocks,
                                   static_cast<int>(kChannelBlockBudget / channels));
    for (int blocks = 0; blocks < maxBlocks && !in.Empty();) {
        const uint8_t op = in.Byte();
        if (op % 8 == 7) {
            if (op / 8 % 2) {
                run.SetMode(ReadMode(in));
            } else {
                run.Set(ReadDepth(in));
            }
            continue;
        }
        const int pattern = op / 8 % kPatternCount;
        const uint32_t seed = in.U32();
        for (int i = 0; i <= op % 8 && blocks < maxBlocks; ++i, ++blocks) {
            run.Block(pattern, seed + i);
        }
    }
    for (int i = 0; i < kSettleBlocks; ++i) run.Block(kInt16, 0x5eed + i);
    return 0;
}
