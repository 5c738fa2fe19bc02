/*
 * Preloaded into ans-denoise by the resource-limit tests: posix_spawn
 * refuses with EAGAIN, as under a process limit (ulimit -u), while
 * ANS_TEST_MAX_CHILDREN children it started have not been waited for. A
 * limit of 0 refuses every start. Without the variable it changes nothing.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>

static int alive;

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    typedef int (*Spawn)(pid_t*, const char*, const posix_spawn_file_actions_t*,
                         const posix_spawnattr_t*, char* const[], char* const[]);
    const char* limit = getenv("ANS_TEST_MAX_CHILDREN");
    if (limit != NULL && alive >= atoi(limit)) return EAGAIN;
    const Spawn spawn = (Spawn)dlsym(RTLD_NEXT, "posix_spawn");
    const int result = spawn(pid, path, actions, attributes, argv, envp);
    if (result == 0) ++alive;
    return result;
}

pid_t waitpid(pid_t pid, int* status, int options) {
    typedef pid_t (*Wait)(pid_t, int*, int);
    const Wait wait = (Wait)dlsym(RTLD_NEXT, "waitpid");
    const pid_t result = wait(pid, status, options);
    if (result > 0) --alive;
    return result;
}
