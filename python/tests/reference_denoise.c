/*
 * Denoises raw interleaved float32 samples by calling libans directly, for
 * the binding's bit-exactness tests: blocks of FRAMELEN samples, silence
 * after the end up to one whole block, the first output block dropped, so
 * the output is aligned with the input and as long. With BLOCK and DEPTH2
 * the depth changes to DEPTH2 before block BLOCK (counted from 0).
 *
 * usage: reference-denoise IN.f32 OUT.f32 RATE CHANNELS FRAMELEN DEPTH [BLOCK DEPTH2]
 *        reference-denoise block RATE MS    prints the header's block for MS at RATE
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ans.h"

static float* read_all(const char* path, long* count) {
    FILE* file = fopen(path, "rb");
    float* data = NULL;
    if (file && fseek(file, 0, SEEK_END) == 0) {
        *count = ftell(file) / (long)sizeof(float);
        rewind(file);
        data = malloc((size_t)*count * sizeof(float) + 1);
        if (data && fread(data, sizeof(float), (size_t)*count, file) != (size_t)*count) {
            free(data);
            data = NULL;
        }
    }
    if (file) fclose(file);
    return data;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "block") == 0) {
        printf("%d\n", (int)ansFrameLenForMs(atoi(argv[2]), atof(argv[3])));
        return 0;
    }
    if (argc != 7 && argc != 9) {
        fprintf(stderr, "usage: %s IN.f32 OUT.f32 RATE CHANNELS FRAMELEN DEPTH [BLOCK DEPTH2]\n",
                argv[0]);
        return 2;
    }
    const int rate = atoi(argv[3]), channels = atoi(argv[4]), frame = atoi(argv[5]);
    const long switch_block = argc == 9 ? atol(argv[7]) : -1;
    long values = 0;
    float* input = read_all(argv[1], &values);
    ansHandle engine = ansInit(frame, channels, rate, (float)atof(argv[6]), 0);
    if (!input || !engine) {
        fprintf(stderr, "%s: cannot read %s or create the engine\n", argv[0], argv[1]);
        return 1;
    }
    const long block = (long)frame * channels;
    const long samples = values / channels, blocks = (samples + frame - 1) / frame + 1;
    float* padded = calloc((size_t)(blocks * block), sizeof(float));
    float* output = malloc((size_t)(blocks * block) * sizeof(float));
    if (!padded || !output) return 1;
    for (long i = 0; i < samples * channels; ++i) padded[i] = input[i];
    for (long b = 0; b < blocks; ++b) {
        if (b == switch_block) ansSet(engine, (float)atof(argv[8]));
        ansProcess(engine, padded + b * block, output + b * block);
    }
    ansRelease(engine);
    FILE* out = fopen(argv[2], "wb");
    const size_t wanted = (size_t)(samples * channels);
    if (!out || fwrite(output + block, sizeof(float), wanted, out) != wanted) return 1;
    fclose(out);
    free(input);
    free(padded);
    free(output);
    return 0;
}
