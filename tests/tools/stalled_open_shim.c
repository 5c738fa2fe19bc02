/*
 * Preloaded into ans-denoise by the interrupt tests: with ANS_TEST_STALL_OPEN
 * set, libsndfile's sf_open_fd never returns, whatever signals arrive, as on
 * the hostile headers it loops on. Without the variable it changes nothing.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* info, int closeDescriptor) {
    typedef SNDFILE* (*Open)(int, int, SF_INFO*, int);
    if (getenv("ANS_TEST_STALL_OPEN") != NULL) {
        for (;;) pause();
    }
    const Open open = (Open)dlsym(RTLD_NEXT, "sf_open_fd");
    return open(fd, mode, info, closeDescriptor);
}
