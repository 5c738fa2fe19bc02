/*
 * Starts the ans-denoise binary in a forked child and collects its exit status and output. A run
 * goes over three pipes, on a pseudo-terminal, or in the background under a BackgroundTool, and
 * all three share execTool on the child's side and waitFor on the parent's. A child can be reaped
 * only once, so BackgroundTool remembers when that has happened.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace testing_tools {
namespace {

// A child that exits before reading all its input must not kill the test.
const bool kIgnoreSigpipe = signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// Never returns to the test code. If execv fails, _exit ends the child without running exit
// handlers or flushing stdio buffers copied from the parent.
[[noreturn]] void execTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    static char name[] = "ans-denoise";
    argv.push_back(name);
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(ANS_DENOISE_PATH, argv.data());
    _exit(127);
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Without WUNTRACED only ended children are reported, so one that did not exit was killed:
    // SIGKILL, 9, gives 137.
    return 128 + WTERMSIG(status);
}

// Does a single read, which may block unless poll has reported the descriptor ready. EINTR leaves
// `open` true for another try.
void appendAvailable(int fd, std::string& to, bool& open) {
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        to.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
        open = false;
}

}  // namespace

RunResult runTool(const std::vector<std::string>& args, const std::string& input,
                  const std::string& workDir) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // A copy of in[1] left in the child would keep its standard input from ever reaching end
        // of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        execTool(args);
    }
    // While the parent held a write end, reading would never report the end and the loop below
    // would not finish.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A blocking write of a large input could stall while the child itself is stuck on a full
    // output pipe.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    RunResult result;
    size_t written = 0;
    bool outOpen = true, errOpen = true;
    int stdinFd = in[1];
    if (input.empty()) {
        close(stdinFd);
        stdinFd = -1;
    }
    while (outOpen || errOpen) {
        // poll skips entries whose descriptor is negative.
        pollfd fds[3] = {{outOpen ? out[0] : -1, POLLIN, 0},
                         {errOpen ? err[0] : -1, POLLIN, 0},
                         {stdinFd, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) continue;
        if (fds[0].revents) appendAvailable(out[0], result.out, outOpen);
        if (fds[1].revents) appendAvailable(err[0], result.err, errOpen);
        if (stdinFd >= 0 && fds[2].revents) {
            const ssize_t n = write(stdinFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // The child has stopped reading, so the rest counts as written and the pipe gets
            // closed.
            if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
            if (written == input.size()) {
                close(stdinFd);
                stdinFd = -1;
            }
        }
    }
    if (stdinFd >= 0) close(stdinFd);
    close(out[0]);
    close(err[0]);
    result.status = waitFor(pid);
    return result;
}

RunResult runToolOnTerminal(const std::vector<std::string>& args) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty");
    if (pid == 0) execTool(args);
    RunResult result;
    bool open = true;
    while (open) appendAvailable(master, result.err, open);  // EIO once the child is gone
    close(master);
    result.status = waitFor(pid);
    return result;
}

BackgroundTool::BackgroundTool(const std::vector<std::string>& args, const std::string& errPath,
                               const std::vector<int>& closed) {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        const int null = open("/dev/null", O_RDONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (null < 0 || err < 0) _exit(126);
        dup2(null, 0);
        dup2(err, 2);
        close(null);
        close(err);
        // Closed last, so the list may include 0 or 2, set up just above.
        for (int fd : closed) close(fd);
        execTool(args);
    }
}

BackgroundTool::~BackgroundTool() {
    // Once reaped, the pid may belong to another process and must not be killed.
    if (done_) return;
    kill(pid_, SIGKILL);
    waitFor(pid_);
}

void BackgroundTool::signal(int number) {
    kill(pid_, number);
}

int BackgroundTool::wait() {
    if (!done_) status_ = waitFor(pid_);
    done_ = true;
    return status_;
}

}  // namespace testing_tools
