/*
 * Forks one spinning child per online core beyond the first and ends them all in the destructor.
 */
#include "cpu_load.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

CpuLoad::CpuLoad() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const pid_t parent = getpid();
    for (long i = 1; i < cores; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(0);  // the parent died before the line above
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
        if (pid > 0) m_children.push_back(pid);
    }
}

CpuLoad::~CpuLoad() {
    for (const pid_t pid : m_children) kill(pid, SIGKILL);
    // A separate loop, so that all children are already signalled before the first wait blocks;
    // waiting also removes their zombie entries.
    for (const pid_t pid : m_children) waitpid(pid, nullptr, 0);
}
