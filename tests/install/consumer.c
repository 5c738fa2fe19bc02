/* A C99 program using the installed library: one second of stereo noise at
   48 kHz must come out attenuated, in speech mode (the newer symbol). */
#include <ans.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("%s %d.%d.%d\n", ANS_VERSION_STRING, ANS_VERSION_MAJOR, ANS_VERSION_MINOR,
               ANS_VERSION_PATCH);
        return 0;
    }
    enum { N = 480, C = 2 };
    float block[N * C];
    double in = 0.0, out = 0.0;
    unsigned state = 1;
    ansHandle h = ansInit(N, C, 48000, -30.0f, 0);
    if (h == NULL) return 1;
    if (ansSetMode(h, ANS_MODE_SPEECH) != 0 || ansSetMode(h, 2) != -1) return 1;
    for (int call = 0; call < 100; ++call) {
        for (int i = 0; i < N * C; ++i) {
            state = state * 1664525u + 1013904223u;
            block[i] = (float)(state >> 8) / 16777216.0f - 0.5f;
            if (call >= 50) in += block[i] * block[i];
        }
        ansProcess(h, block, block);
        if (call >= 50)
            for (int i = 0; i < N * C; ++i) out += block[i] * block[i];
    }
    ansRelease(h);
    printf("C consumer: %.1f dB\n", 10.0 * log10(out / in));
    return out < in * 0.01 ? 0 : 1;
}
