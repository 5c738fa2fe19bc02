#pragma once

// The floating-point environment the library computes in, whatever the
// calling thread's: round to nearest, no flush-to-zero, no denormals-are-
// zero, every exception masked and, where the C library's math functions
// use the x87 unit (32-bit x86, and MinGW's sin, cos, log, exp and pow on
// 64-bit Windows), that unit too, at its full precision. Audio hosts run
// their threads with flush-to-zero or other rounding modes, debug builds
// unmask traps; in any of those the output would differ from the default
// mode's exact arithmetic, or a huge finite sample would raise SIGFPE. Every exported
// function computes inside a CLibraryFpScope, and the channel workers set
// the library's environment once when they start. WebAssembly has only
// that environment; there the C library's <cfenv> calls stand in.
#include <cstdint>

#if defined(__i386__) || (defined(__MINGW32__) && defined(__x86_64__))
#define ANS_X87_MATH 1
#endif

#if defined(__SSE__) && !defined(__EMSCRIPTEN__)
#include <xmmintrin.h>
#elif !defined(__aarch64__)
#include <cfenv>
#endif

// The whole environment of one thread: the control bits and the exception
// flags, so that giving it back also leaves the caller's flags as they were.
struct FpControl {
#if defined(__SSE__) && !defined(__EMSCRIPTEN__)
    uint32_t mxcsr;
#if defined(ANS_X87_MATH)
    // The x87 environment (control, status and tag words among others): the
    // status word is restored as well, since flags our computation raised
    // under the caller's unmasked control word would trap at its next x87
    // instruction.
    uint32_t x87[7];
#endif
#elif defined(__aarch64__)
    uint64_t fpcr;
    uint64_t fpsr;
#else
    std::fenv_t env;
#endif
};

inline FpControl CurrentFpControl() {
    FpControl state;
#if defined(__SSE__) && !defined(__EMSCRIPTEN__)
    state.mxcsr = _mm_getcsr();
#if defined(ANS_X87_MATH)
    // fnstenv masks every x87 exception afterwards, harmless: the caller's
    // state is applied again or the library's replaces it.
    __asm__ volatile("fnstenv %0" : "=m"(state.x87));
    __asm__ volatile("fldenv %0" : : "m"(state.x87));
#endif
#elif defined(__aarch64__)
    __asm__ volatile("mrs %0, fpcr" : "=r"(state.fpcr));
    __asm__ volatile("mrs %0, fpsr" : "=r"(state.fpsr));
#else
    std::fegetenv(&state.env);
#endif
    return state;
}

inline void ApplyFpControl(const FpControl& state) {
#if defined(__SSE__) && !defined(__EMSCRIPTEN__)
    _mm_setcsr(state.mxcsr);
#if defined(ANS_X87_MATH)
    __asm__ volatile("fldenv %0" : : "m"(state.x87));
#endif
#elif defined(__aarch64__)
    __asm__ volatile("msr fpsr, %0" : : "r"(state.fpsr));
    __asm__ volatile("msr fpcr, %0" : : "r"(state.fpcr));
#else
    std::fesetenv(&state.env);
#endif
}

// Switches the calling thread to the library's environment.
inline void ApplyLibraryFpEnvironment() {
#if defined(__SSE__) && !defined(__EMSCRIPTEN__)
    _mm_setcsr(0x1f80);  // every exception masked, no flag, round to nearest, no FTZ/DAZ
#if defined(ANS_X87_MATH)
    const uint16_t x87 = 0x037f;  // exceptions masked, 64-bit significand, round to nearest
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(x87));
#endif
#elif defined(__aarch64__)
    // Round to nearest, no flush-to-zero, IEEE NaNs, no trap; no flag.
    __asm__ volatile("msr fpsr, %0" : : "r"(uint64_t{0}));
    __asm__ volatile("msr fpcr, %0" : : "r"(uint64_t{0}));
#else
    std::fesetenv(FE_DFL_ENV);
#endif
}

// The library's environment for the life of the object, the caller's again
// afterwards. Every exported function that computes holds one.
class CLibraryFpScope {
  public:
    CLibraryFpScope() : m_caller(CurrentFpControl()) { ApplyLibraryFpEnvironment(); }
    ~CLibraryFpScope() { ApplyFpControl(m_caller); }
    CLibraryFpScope(const CLibraryFpScope&) = delete;
    CLibraryFpScope& operator=(const CLibraryFpScope&) = delete;

  private:
    FpControl m_caller;
};
