/* A C99 program using the installed library: one second of stereo noise at
   48 kHz must come out attenuated, in speech mode (the newer symbol). Built
   with ANS_CONSUMER_LOADLIBRARY, a Windows program that finds ans.dll at run
   time (LoadLibrary) and its functions by name, without the import library. */
#include <ans.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#if defined(ANS_CONSUMER_LOADLIBRARY)
#include <windows.h>

static struct {
    ansHandle (*init)(int32_t, int32_t, int32_t, float, uint8_t);
    void (*process)(ansHandle, const float*, float*);
    void (*release)(ansHandle);
    int (*setMode)(ansHandle, int32_t);
} api;

/* GetProcAddress returns a generic function pointer; the detour through
   void (*)(void) tells the compiler the cast to the real type is meant. */
#define ANS_FUNCTION(dll, name) ((void (*)(void))GetProcAddress(dll, name))

static int LoadApi(void) {
    HMODULE dll = LoadLibraryA("ans.dll");
    if (dll == NULL) return 0;
    api.init =
        (ansHandle(*)(int32_t, int32_t, int32_t, float, uint8_t))ANS_FUNCTION(dll, "ansInit");
    api.process = (void (*)(ansHandle, const float*, float*))ANS_FUNCTION(dll, "ansProcess");
    api.release = (void (*)(ansHandle))ANS_FUNCTION(dll, "ansRelease");
    api.setMode = (int (*)(ansHandle, int32_t))ANS_FUNCTION(dll, "ansSetMode");
    return api.init != NULL && api.process != NULL && api.release != NULL && api.setMode != NULL;
}
#define ansInit api.init
#define ansProcess api.process
#define ansRelease api.release
#define ansSetMode api.setMode
#else
static int LoadApi(void) {
    return 1;
}
#endif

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
    if (!LoadApi()) return 1;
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
