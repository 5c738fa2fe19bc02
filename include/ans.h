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
 * Threading: the functions take no lock. Calls on one handle must not
 * overlap; they may come from different threads one after another.
 * Separate engines share nothing and may run on separate threads at once.
 *
 * The library reads no files, no environment and no configuration, keeps no
 * global state and never logs.
 */
#ifndef ANS_H
#define ANS_H

#include <stdint.h>

#if defined(ANS_BUILDING_LIBRARY) && defined(__GNUC__)
#define ANS_API __attribute__((visibility("default")))
#else
#define ANS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle of one engine. NULL means "no engine". */
typedef void *ansHandle;

/*
 * Creates an engine.
 *
 *   frameLen    N, samples per channel per call: 1 <= N <= L/2, where L is
 *               256 at 8000 Hz, 512 at 16000 Hz and 1024 at any other rate
 *               (so N <= 128, 256 or 512). 10 ms blocks (80, 160, 480
 *               samples at 8, 16, 48 kHz) are always within the limits.
 *   channels    C >= 1, interleaved in every block.
 *   sampleRate  Hz, > 0 and sampleRate * 200 within the 32-bit signed
 *               range. 8000 and 16000 have configurations of their own;
 *               every other rate uses the wide-band configuration.
 *   suppressDb  suppression depth in dB, the lowest gain applied to a
 *               band. Values above -3 count as -3, values below -90 as
 *               -90, NaN counts as -3 (the shallowest depth).
 *   useWorkers  non-zero runs each channel's analysis and synthesis on a
 *               worker thread of its own (started here, joined by
 *               ansRelease). The output is bit-identical either way.
 *
 * Returns NULL when an argument is outside the limits above or when memory
 * or a worker thread cannot be obtained; nothing is kept in that case.
 */
ANS_API ansHandle ansInit(int32_t frameLen, int32_t channels, int32_t sampleRate,
                          float suppressDb, uint8_t useWorkers);

/*
 * Changes the suppression depth (same clamping as ansInit). Takes effect
 * from the next ansProcess. The per-band weights keep the values derived
 * from the depth given to ansInit. A NULL handle does nothing.
 */
ANS_API void ansSet(ansHandle handle, float suppressDb);

/*
 * Processes one block: reads N * C floats from input and writes N * C
 * floats to output, interleaved (sample i of channel c at i * C + c).
 * input and output may be the same block. The output lags the input by one
 * block. A non-finite input sample is treated as silence. With workers the
 * call blocks until every channel is done. Nothing is allocated, locked
 * (other than the worker hand-over) or logged. A NULL handle does nothing.
 */
ANS_API void ansProcess(ansHandle handle, const float *input, float *output);

/*
 * Destroys the engine: stops and joins its workers, then frees everything.
 * The handle is dead afterwards. A NULL handle does nothing.
 */
ANS_API void ansRelease(ansHandle handle);

#ifdef __cplusplus
}
#endif

#endif /* ANS_H */
