#pragma once

// The floating-point control state of the calling thread: rounding mode,
// flush-to-zero and denormals-are-zero, exception masks. The workers take
// the caller's state with every hand-over, so that their share of a call is
// computed exactly as the caller's thread would compute it.
#include <cstdint>

#if defined(__SSE__) && !defined(__EMSCRIPTEN__)
#include <xmmintrin.h>
#elif !defined(__aarch64__)
#include <cfenv>
#endif

struct FpControl {
#if defined(__SSE__) && !defined(__EMSCRIPTEN__)
    uint32_t mxcsr;
#if defined(__i386__)
    uint16_t x87;  // the C library's math functions use the x87 unit here
#endif
#elif defined(__aarch64__)
    uint64_t fpcr;
#else
    int rounding;
#endif
};

inline FpControl CurrentFpControl() {
    FpControl state;
#if defined(__SSE__) && !defined(__EMSCRIPTEN__)
    state.mxcsr = _mm_getcsr();
#if defined(__i386__)
    __asm__ volatile("fnstcw %0" : "=m"(state.x87));
#endif
#elif defined(__aarch64__)
    __asm__ volatile("mrs %0, fpcr" : "=r"(state.fpcr));
#else
    state.rounding = std::fegetround();
#endif
    return state;
}

inline void ApplyFpControl(const FpControl& state) {
#if defined(__SSE__) && !defined(__EMSCRIPTEN__)
    _mm_setcsr(state.mxcsr);
#if defined(__i386__)
    __asm__ volatile("fldcw %0" : : "m"(state.x87));
#endif
#elif defined(__aarch64__)
    __asm__ volatile("msr fpcr, %0" : : "r"(state.fpcr));
#else
    std::fesetround(state.rounding);
#endif
}
