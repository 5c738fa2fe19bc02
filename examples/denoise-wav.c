/*
 * denoise-wav: a complete program on the ans library. It reads a sound file
 * with libsndfile (WAV or any other format it reads), denoises it in 10 ms
 * blocks and writes the result in the input's format, sample for sample
 * aligned with the input (the engine's one block of delay is removed).
 *
 *   denoise-wav IN.wav OUT.wav [DEPTH_DB]
 *
 * Build: cc denoise-wav.c $(pkg-config --cflags --libs ans sndfile)
 */
#include <ans.h>
#include <sndfile.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s IN.wav OUT.wav [DEPTH_DB]\n", argv[0]);
        return 2;
    }
    const float depth = argc == 4 ? strtof(argv[3], NULL) : ANS_DEPTH_DEFAULT_DB;

    SF_INFO info = {0};
    SNDFILE* in = sf_open(argv[1], SFM_READ, &info);
    if (in == NULL) {
        fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(NULL));
        return 1;
    }
    const int32_t frameLen = ansFrameLenForMs(info.samplerate, ANS_DEFAULT_FRAME_MS);
    const int32_t channels = info.channels;

    /* 10 ms blocks (or the longest the rate allows), no worker threads */
    ansHandle ns = ansInit(frameLen, channels, info.samplerate, depth, 0);
    if (ns == NULL) { /* arguments outside the limits, or no memory */
        fprintf(stderr, "ansInit failed\n");
        sf_close(in);
        return 1;
    }
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &info);
    float* block = calloc((size_t)frameLen * (size_t)channels, sizeof(float));
    if (out == NULL || block == NULL) {
        fprintf(stderr, "%s: %s\n", argv[2], out == NULL ? sf_strerror(NULL) : "out of memory");
        return 1;
    }
    sf_command(out, SFC_SET_CLIPPING, NULL, SF_TRUE); /* clip, never wrap, integer output */

    /* Each call returns the block before the one it is given: the first
       output block is dropped, and one block of silence after the end of
       the input brings out the last one. */
    sf_count_t previous = 0; /* frames of the block whose output this call returns */
    int failed = 0;
    do {
        sf_count_t got = sf_readf_float(in, block, frameLen);
        if (got < 0) got = 0;
        for (sf_count_t i = got * channels; i < (sf_count_t)frameLen * channels; ++i)
            block[i] = 0.0f;
        ansProcess(ns, block, block); /* in place is fine */
        if (sf_writef_float(out, block, previous) != previous) failed = 1;
        previous = got;
    } while (previous > 0 && !failed);
    ansRelease(ns);

    free(block);
    sf_close(in);
    if (sf_close(out) != 0 || failed) {
        fprintf(stderr, "%s: could not be written\n", argv[2]);
        return 1;
    }
    return 0;
}
