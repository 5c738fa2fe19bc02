// The caller's floating-point environment changes nothing: under flush-to-
// zero, denormals-are-zero, every rounding mode, a reduced x87 precision or
// unmasked traps, every API call gives the bits of the default environment,
// with workers and without, raises no signal, and leaves the caller's
// environment (flags included) as it found it.
#include "common/fp_environment.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>
#include <vector>

#include "test_support.h"

using namespace ans_test;

namespace {

constexpr int kFrameLen = 480, kChannels = 3, kRate = 48000, kCalls = 60;
constexpr std::size_t kBlock = static_cast<std::size_t>(kFrameLen) * kChannels;

// Speech-like bursts over pink noise, with stretches that reach the corners
// of the arithmetic: so quiet that the spectra turn subnormal, subnormal
// samples themselves, and finite samples of 1e18 whose powers overflow.
std::vector<float> HostileStream() {
    PinkNoise noise(26);
    std::vector<float> in(kBlock * kCalls);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const int call = static_cast<int>(i / kBlock);
        const float burst = (i / 4000) % 3 == 0 ? 0.4f * std::sin(0.01f * i) : 0.0f;
        float x = 0.05f * noise.Next() + burst;
        if (call >= 20 && call < 30) x *= 1e-30f;
        if (call >= 30 && call < 35) x *= 1e-38f;
        if (call >= 45 && call < 50) x = (i % 7 < 3 ? 1e18f : -1e18f) * (0.5f + x);
        if (call >= 50 && call < 52) x = i % 5 < 2 ? 1.8e19f : -1.8e19f;  // 0/0 and inf - inf
        if (call >= 52 && call < 54) x = 0.0f;
        if (call == 54) x = i % 3 == 0 ? INFINITY : i % 3 == 1 ? -INFINITY : NAN;
        in[i] = x;
    }
    return in;
}

// A caller's environment: how to enter it from the default one, and what
// it does to the engine's arithmetic when nothing protects it.
enum class Unguarded {
    kChangesOutput,
    kTraps,
    kNothing  // no division by zero happens in this stream; the case stays as a guard
};
struct CallerEnvironment {
    const char* name;
    void (*enter)();
    Unguarded effect;
};

#if defined(__SSE__)
void OrMxcsr(uint32_t bits) {
    _mm_setcsr(_mm_getcsr() | bits);
}
#endif
#if defined(__aarch64__)
void OrFpcr(uint64_t bits) {
    uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr |= bits;
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
}
#endif
#if defined(_WIN32)
// MinGW's C library has neither feenableexcept nor fegetexcept. A trap is an
// exception unmasked in MXCSR and in the x87 control word (MinGW's math
// functions run on the x87 unit); both keep the mask bits in <cfenv>'s order.
int EnabledTraps() {
    return static_cast<int>(~(_mm_getcsr() >> 7)) & FE_ALL_EXCEPT;
}
void EnableTraps(int excepts) {
    _mm_setcsr(_mm_getcsr() & ~(static_cast<uint32_t>(excepts & FE_ALL_EXCEPT) << 7));
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw = static_cast<uint16_t>(cw & ~(excepts & FE_ALL_EXCEPT));
    __asm__ volatile("fldcw %0" : : "m"(cw));
}
#else
int EnabledTraps() {
    return fegetexcept();
}
void EnableTraps(int excepts) {
    feenableexcept(excepts);
}
#endif
void Traps(int excepts) {
    // Where the processor cannot trap (some AArch64 cores, the emulator) the
    // request fails and the case runs in the default environment. A flag
    // already raised would trap at once where unmasked (x87).
    std::feclearexcept(FE_ALL_EXCEPT);
    EnableTraps(excepts);
}

const std::vector<CallerEnvironment>& Environments() {
    static const std::vector<CallerEnvironment> table = {
#if defined(__SSE__)
        {"flush-to-zero", [] { OrMxcsr(0x8000); }, Unguarded::kChangesOutput},
        {"denormals-are-zero", [] { OrMxcsr(0x0040); }, Unguarded::kChangesOutput},
        {"flush-to-zero and denormals-are-zero", [] { OrMxcsr(0x8040); },
         Unguarded::kChangesOutput},
        {"FTZ, DAZ and round down",
         [] {
             std::fesetround(FE_DOWNWARD);
             OrMxcsr(0x8040);
         },
         Unguarded::kChangesOutput},
#elif defined(__aarch64__)
        {"flush-to-zero", [] { OrFpcr(uint64_t{1} << 24); }, Unguarded::kChangesOutput},
        {"flush-to-zero and round down",
         [] {
             std::fesetround(FE_DOWNWARD);
             OrFpcr(uint64_t{1} << 24);
         },
         Unguarded::kChangesOutput},
#endif
#if defined(ANS_X87_MATH)
        {"x87 at single precision",
         [] {
             const uint16_t cw = 0x007f;
             __asm__ volatile("fldcw %0" : : "m"(cw));
         },
         Unguarded::kChangesOutput},
#endif
        {"round up", [] { std::fesetround(FE_UPWARD); }, Unguarded::kChangesOutput},
        {"round down", [] { std::fesetround(FE_DOWNWARD); }, Unguarded::kChangesOutput},
        {"round toward zero", [] { std::fesetround(FE_TOWARDZERO); }, Unguarded::kChangesOutput},
        {"overflow trap", [] { Traps(FE_OVERFLOW); }, Unguarded::kTraps},
        {"invalid-operation trap", [] { Traps(FE_INVALID); }, Unguarded::kTraps},
        {"divide-by-zero trap", [] { Traps(FE_DIVBYZERO); }, Unguarded::kNothing},
        {"every trap", [] { Traps(FE_ALL_EXCEPT); }, Unguarded::kTraps},
    };
    return table;
}

// The parts of the state a call must give back: control bits and flags.
bool SameState(const FpControl& a, const FpControl& b) {
#if defined(__SSE__)
    if (a.mxcsr != b.mxcsr) return false;
#if defined(ANS_X87_MATH)
    // Control and status words; the rest records the last x87 instruction.
    return (a.x87[0] & 0xffff) == (b.x87[0] & 0xffff) && (a.x87[1] & 0xffff) == (b.x87[1] & 0xffff);
#else
    return true;
#endif
#elif defined(__aarch64__)
    return a.fpcr == b.fpcr && a.fpsr == b.fpsr;
#else
    return std::memcmp(&a, &b, sizeof a) == 0;
#endif
}

// Runs one API call in the caller's environment and checks that the call
// leaves it as it was; the test's own code runs in the default environment.
class InCallerEnvironment {
  public:
    explicit InCallerEnvironment(const CallerEnvironment& env) : m_env(env) {}
    template <typename Call>
    void operator()(Call call) {
        const FpControl plain = CurrentFpControl();
        m_env.enter();
        std::feraiseexcept(FE_INEXACT & ~EnabledTraps());  // a flag of the caller's own
        const FpControl caller = CurrentFpControl();
        call();
        const FpControl after = CurrentFpControl();
        ApplyFpControl(plain);
        m_changed += !SameState(caller, after);
    }
    int changedStates() const { return m_changed; }

  private:
    const CallerEnvironment& m_env;
    int m_changed = 0;
};

// Set-up, speech mode from a quarter of the way, a depth change half-way and
// every block, each call in `run`.
template <typename Run>
std::vector<float> StreamThroughApi(const std::vector<float>& in, bool workers, Run&& run) {
    ansHandle h = nullptr;
    run([&] { h = ansInit(kFrameLen, kChannels, kRate, -30.0f, workers ? 1 : 0); });
    EXPECT_NE(h, nullptr);
    std::vector<float> out(in.size());
    for (int call = 0; call < kCalls; ++call) {
        if (call == kCalls / 4) run([&] { EXPECT_EQ(ansSetMode(h, ANS_MODE_SPEECH), 0); });
        if (call == kCalls / 2) run([&] { ansSet(h, -45.0f); });
        run([&] { ansProcess(h, in.data() + call * kBlock, out.data() + call * kBlock); });
    }
    run([&] { ansRelease(h); });
    return out;
}

// The engine's own methods, bypassing the API and so its environment: what
// a call would compute in the caller's environment.
std::vector<float> StreamUnguarded(const std::vector<float>& in) {
    CNoiseSuppressor* engine = new CNoiseSuppressor();
    engine->Initialize(kFrameLen, kChannels, kRate, -30.0f, false);
    std::vector<float> out(in.size());
    for (int call = 0; call < kCalls; ++call) {
        if (call == kCalls / 4) engine->SetMode(ANS_MODE_SPEECH);
        if (call == kCalls / 2) engine->SetGainFloor(-45.0f);
        engine->ProcessFrame(in.data() + call * kBlock, out.data() + call * kBlock);
    }
    delete engine;
    return out;
}

TEST(FpEnvironment, TheCallersChangesNoBitAndIsGivenBack) {
    const std::vector<float> in = HostileStream();
    const std::vector<float> plain = StreamThroughApi(in, false, [](auto call) { call(); });
    for (const CallerEnvironment& env : Environments()) {
        SCOPED_TRACE(env.name);
        for (bool workers : {false, true}) {
            SCOPED_TRACE(workers ? "with workers" : "without workers");
            InCallerEnvironment run(env);
            const std::vector<float> out = StreamThroughApi(in, workers, run);
            EXPECT_TRUE(BitEqual(out, plain));
            EXPECT_EQ(run.changedStates(), 0) << "calls that changed the caller's environment";
        }
    }
}

// Each case must bite: unguarded, the environment changes the output, or
// (traps) kills the process, so that the case above proves something.
TEST(FpEnvironment, EachCallerEnvironmentChangesTheUnguardedEngine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<float> in = HostileStream();
    const std::vector<float> plain = StreamUnguarded(in);
    for (const CallerEnvironment& env : Environments()) {
        SCOPED_TRACE(env.name);
        const FpControl saved = CurrentFpControl();
        env.enter();
        const bool entered = !SameState(saved, CurrentFpControl());
        ApplyFpControl(saved);
        if (!entered) {
            std::printf("  %s: not available on this processor, ran as the default\n", env.name);
            continue;
        }
        if (env.effect == Unguarded::kNothing) continue;
        if (env.effect == Unguarded::kTraps) {
            EXPECT_DEATH(
                {
                    env.enter();
                    StreamUnguarded(in);
                },
                "");
            continue;
        }
        env.enter();
        const std::vector<float> out = StreamUnguarded(in);
        ApplyFpControl(saved);
        EXPECT_FALSE(BitEqual(out, plain)) << "the environment does not change the output";
    }
}

}  // namespace
