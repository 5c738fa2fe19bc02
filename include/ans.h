/*
 * ans — real-time noise suppression for multichannel audio.
 *
 * One engine per audio stream. Each call of ansProcess takes one block of
 * N interleaved 32-bit float samples per channel and returns one block of
 * the same size in which stationary background noise is attenuated down to
 * the configured depth. All channels receive the same spectral gains, so
 * the spatial image of a stereo pair or a microphone array is kept.
 *
 * Latency: the output lags the input by exactly one block (N samples per
 * channel). The first block returned is built from the silence before the
 * stream and the first input block.
 *
 * Threading: ansProcess, ansSet and ansSetMode take no lock. Calls on one
 * handle must not overlap; they may come from different threads one after
 * another. Separate engines share only read-only tables (the window of a
 * block length: ansInit builds it or takes it up, ansRelease gives it back,
 * each under a short lock) and may run on separate threads at once.
 *
 * Floating point: every call computes in the library's own environment
 * (round to nearest, no flush-to-zero or denormals-are-zero, exceptions
 * masked, on 32-bit x86 and with MinGW on 64-bit Windows the x87 unit at
 * full precision), whatever the calling thread's, and restores the caller's
 * environment, flags included, before it returns. The output bits do not
 * depend on the caller's mode, and unmasked traps never fire inside the
 * library.
 *
 * The library reads no files, no environment and no configuration, keeps no
 * global state beyond those shared tables and never logs.
 */
#ifndef ANS_H
#define ANS_H

#include <stdint.h>

/* ANS_VERSION_MAJOR, _MINOR, _PATCH and ANS_VERSION_STRING ("0.1.0"). */
#include "ans_version.h"

/*
 * ANS_API marks the exported functions. On Windows the DLL exports them and
 * nothing else; a caller imports them from it, unless it links the objects
 * statically (ANS_STATIC). Elsewhere the library is built with hidden
 * visibility and these alone are visible.
 */
#if defined(_WIN32)
#if defined(ANS_BUILDING_LIBRARY)
#define ANS_API __declspec(dllexport)
#elif defined(ANS_STATIC)
#define ANS_API
#else
#define ANS_API __declspec(dllimport)
#endif
#elif defined(ANS_BUILDING_LIBRARY) && defined(__GNUC__)
#define ANS_API __attribute__((visibility("default")))
#else
#define ANS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Limits and depth policy, as header-only constants so that every caller
 * (the tool, the plugins, the bindings) checks exactly what the library
 * checks. They are not part of the exported ABI.
 *
 * Block length: 1 <= frameLen <= ANS_MAX_FRAME_LEN(sampleRate), which is
 * 128 at 8000 Hz, 256 at 16000 Hz and 512 at every other rate. A 10 ms block
 * fits up to 51200 Hz; above that the longest block is shorter than 10 ms
 * (512 samples: 5.3 ms at 96000 Hz).
 * Rate: 1 <= sampleRate <= ANS_MAX_SAMPLE_RATE (sampleRate * 200 must fit in
 * 32 bits). Channels: channels >= 1 and frameLen * channels <= INT32_MAX.
 *
 * Depth policy: the suppression depth lies in ANS_DEPTH_MIN_DB ..
 * ANS_DEPTH_MAX_DB.
 *   - ansInit and ansSet never fail on a depth: a value above the range
 *     counts as ANS_DEPTH_MAX_DB, below it as ANS_DEPTH_MIN_DB, and NaN as
 *     ANS_DEPTH_MAX_DB, the shallowest and so least destructive depth. A
 *     real-time caller gets a defined result, never an error.
 *   - Plugin hosts send control values the same way: the plugins pass them
 *     through that same rule.
 *   - Where a person types the depth (the command-line tool, the Python
 *     binding), a value outside the range or NaN is refused with a message
 *     naming the range, since "-d 30" or "-d -100" is a mistake to report,
 *     not a value to guess at.
 *   ANS_DEPTH_DEFAULT_DB is the default of the tool, plugins and bindings.
 */
#define ANS_DEPTH_MIN_DB (-90.0f)
#define ANS_DEPTH_MAX_DB (-3.0f)
#define ANS_DEPTH_DEFAULT_DB (-20.0f)
#define ANS_MAX_SAMPLE_RATE 10737418
#define ANS_MAX_FRAME_LEN(sampleRate) \
    ((sampleRate) == 8000 ? 128 : (sampleRate) == 16000 ? 256 : 512)

/*
 * The block length of every face (the tool, the plugins, the bindings, the
 * evaluation): `milliseconds` at `sampleRate` rounded to the nearest whole
 * sample, halves away from zero, then at least 1 and at most
 * ANS_MAX_FRAME_LEN(sampleRate). ANS_DEFAULT_FRAME_MS is the default: 10 ms
 * gives 80, 160, 441 and 480 samples at 8000, 16000, 44100 and 48000 Hz,
 * 221 at 22050 Hz and 512 (the cap) at 96000 Hz. Header-only, like the
 * limits above.
 */
#define ANS_DEFAULT_FRAME_MS 10.0

static inline int32_t ansFrameLenForMs(int32_t sampleRate, double milliseconds) {
    const double exact = (double)sampleRate * milliseconds / 1000.0;
    const int32_t longest = ANS_MAX_FRAME_LEN(sampleRate);
    if (!(exact < (double)longest)) return longest; /* also NaN */
    if (!(exact >= 1.5)) return 1;
    return (int32_t)(exact + 0.5);
}

/* Opaque handle of one engine. NULL means "no engine". */
typedef void* ansHandle;

/*
 * Creates an engine.
 *
 *   frameLen    N, samples per channel per call:
 *               1 <= N <= ANS_MAX_FRAME_LEN(sampleRate) (128, 256 or 512).
 *               10 ms blocks fit at rates up to 51200 Hz (80, 160, 480
 *               samples at 8, 16, 48 kHz), not above.
 *   channels    C >= 1, interleaved in every block.
 *   sampleRate  Hz, 1 .. ANS_MAX_SAMPLE_RATE. 8000 and 16000 have
 *               configurations of their own;
 *               every other rate uses the wide-band configuration.
 *   suppressDb  suppression depth in dB, the lowest gain applied to a
 *               band, clamped by the depth policy above.
 *   useWorkers  non-zero runs each channel's analysis and synthesis on a
 *               worker thread of its own (started here, joined by
 *               ansRelease). The output is bit-identical either way.
 *
 * Returns NULL when an argument is outside the limits above or when memory
 * or a worker thread cannot be obtained; nothing is kept in that case.
 */
ANS_API ansHandle ansInit(int32_t frameLen, int32_t channels, int32_t sampleRate, float suppressDb,
                          uint8_t useWorkers);

/*
 * Changes the suppression depth (same clamping as ansInit). Takes effect
 * from the next ansProcess. The per-band weights keep the values derived
 * from the depth given to ansInit. A NULL handle does nothing.
 */
ANS_API void ansSet(ansHandle handle, float suppressDb);

/*
 * Noise-tracking modes (ansSetMode). ANS_MODE_DEFAULT is the mode of every
 * new engine.
 *
 * ANS_MODE_DEFAULT: the noise estimate follows the input while its spectrum
 *   is flat. It removes stationary noise down to exactly the configured depth
 *   in long pauses and also takes babble (many distant voices) down, but it
 *   climbs into speech at onsets and in high, hissy sounds, so speech loses
 *   several dB and some intelligibility.
 *
 * ANS_MODE_SPEECH: the noise estimate rises only where a band is likely to
 *   hold noise, and is kept, per band, at least 1.5 times the lowest smoothed
 *   band power of the last 1.5 to 1.8 s (five completed sub-windows of the
 *   whole blocks in 0.3 s, plus the one being filled), so it still follows a
 *   noise that grows within about two seconds; the a-priori SNR weighs the
 *   previous frame 0.92 instead of 0.98, so the gains open at onsets and
 *   close after them sooner. Speech keeps its level (within about 0.6 dB on
 *   our evaluation corpus, against about 7 dB lost in the default mode) and
 *   its intelligibility. What it gives up: the exact depth in long pauses is
 *   no longer guaranteed (at -20 dB: about 19 dB of white noise or hum
 *   removed, 16 of pink, 18 of fan and 13 of brown noise), babble is kept
 *   almost whole (2 dB removed, against 7), and the residual noise flickers
 *   a little more. Use it when the signal is speech to be listened to or
 *   transcribed: calls, recordings, dictation; keep the default mode for
 *   a fixed depth on steady noise. Its output is the same bit for bit on
 *   every processor and with or without workers.
 *
 * Switching: a mode takes effect from the next ansProcess and acts on the
 * engine's current noise estimate, which both modes share, so a switch
 * changes the gains gradually, without a click. The floor's history is kept
 * in either mode, so speech mode starts with the minima of the seconds
 * before the switch; switching back to the default mode leaves that history
 * unused. No state is reset by a switch.
 */
#define ANS_MODE_DEFAULT 0
#define ANS_MODE_SPEECH 1
/* The names every face (tool, plugins, bindings) gives the modes. */
#define ANS_MODE_DEFAULT_NAME "default"
#define ANS_MODE_SPEECH_NAME "speech"

/*
 * Selects the noise-tracking mode (ANS_MODE_DEFAULT or ANS_MODE_SPEECH, see
 * above) from the next ansProcess on. Returns 0 when the mode was set, -1
 * for an unknown mode or a NULL handle, which change nothing. Same threading
 * rule as ansSet; nothing is allocated, locked or logged. An addition to the
 * four original functions, exported under the symbol version ANS_1 (the
 * others keep ANS_0; the SONAME is unchanged).
 */
ANS_API int ansSetMode(ansHandle handle, int32_t mode);

/*
 * Processes one block: reads N * C floats from input and writes N * C
 * floats to output, interleaved (sample i of channel c at i * C + c).
 * input and output may be the same block. The output lags the input by one
 * block. An input sample that is NaN, infinite or of magnitude 2^64 (about
 * 1.8e19) or more is treated as silence, so the output is finite whatever
 * the input; samples below that bound are processed as they are. With
 * workers the call blocks until every channel is done. Nothing is allocated,
 * locked (other than the worker hand-over) or logged. A NULL handle does
 * nothing.
 */
ANS_API void ansProcess(ansHandle handle, const float* input, float* output);

/*
 * Destroys the engine: stops and joins its workers, then frees everything.
 * The handle is dead afterwards. A NULL handle does nothing.
 */
ANS_API void ansRelease(ansHandle handle);

#ifdef __cplusplus
}
#endif

#endif /* ANS_H */
