/*
 * Denoises one file in a child process that runs this same executable, so that a crash stays with
 * that file. The constructor turns the job and options into a command line and spawns it with its
 * standard error on a pipe. The owner calls relay() until it returns false, then finish() for the
 * exit status. While pid_ is positive the child has not been reaped, and the destructor kills it
 * and removes its temporaries.
 */
#include "file_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "interrupt.h"
#include "output_file.h"
#include "output_format.h"
#include "tool_error.h"

extern char** environ;

namespace denoise {
namespace {

// Exact round trip of a float or double through text.
std::string number(double value) {
    // 17 significant digits identify a double, and the longest result, with sign and exponent, has
    // 24 characters.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::vector<std::string> childArguments(const FileJob& job, const Options& options) {
    std::vector<std::string> args = {"ans-denoise", "--depth=" + number(options.depthDb),
                                     "--mode=" + std::string(modeName(options.mode)),
                                     "--frame-ms=" + number(options.frameMs)};
    if (options.workers) args.push_back("--workers");
    // 0 means no format was asked for. --float needs no flag of its own, as it sets this same
    // field.
    if (options.outputSubtype != 0)
        args.insert(args.end(), {"--bits", bitsName(options.outputSubtype)});
    if (options.keepPartial) args.push_back("--partial");
    if (options.quiet) args.push_back("--quiet");
    // After "--" an input named "-x.wav" is read as a name and not as options.
    args.insert(args.end(), {"--", job.input, job.output});
    return args;
}

// A child that cannot start; refusals for lack of processes, memory or
// descriptors may pass once a running child has ended.
[[noreturn]] void throwStartError(const FileJob& job, int error) {
    std::string message = job.input + ": cannot start: " + std::strerror(error);
    struct rlimit limit = {};
    if (error == EAGAIN && getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        message += " (the process limit, ulimit -u, is " + std::to_string(limit.rlim_cur) + ")";
    // StartRefused derives from ToolError, so a caller that tells them apart must catch it first.
    if (error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE)
        throw StartRefused(kExitProcessing, message);
    throw ToolError(kExitProcessing, message);
}

}  // namespace

FileProcess::FileProcess(const FileJob& job, const Options& options) : job_(job) {
    int ends[2];
    // Close-on-exec keeps the pipe out of children started later: one holding the write end would
    // delay the end of file here. The copy made by dup2 on standard error loses the flag.
    if (pipe2(ends, O_CLOEXEC) != 0) throwStartError(job, errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    const std::vector<std::string> args = childArguments(job, options);
    std::vector<char*> argv;
    // These pointers reach into args, which must stay unchanged until the spawn.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int failed =
        posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this write end left open, relay() would never see the end of the pipe.
    close(ends[1]);
    if (failed != 0) {
        // The destructor does not run when the constructor throws.
        close(ends[0]);
        throwStartError(job, failed);
    }
    pipe_ = ends[0];
}

FileProcess::~FileProcess() {
    if (pipe_ >= 0) close(pipe_);
    // kill() with 0 or -1 would signal a whole group of processes.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    removeTemporaries(job_.output, pid_);
}

bool FileProcess::relay(Reporter& reporter) {
    char buffer[4096];
    const ssize_t n = read(pipe_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n > 0) pending_.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        reporter.relay(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    if (n > 0) return true;
    // The last line may lack its newline, for instance after a crash.
    if (!pending_.empty()) reporter.relay(pending_);
    pending_.clear();
    return false;
}

void FileProcess::stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
}

int FileProcess::finish(Reporter& reporter) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) return kExitProcessing;
        if (interrupted()) stop();  // SIGTERM sent to this process alone
    }
    const pid_t pid = pid_;
    // Cleared once reaped, since the system may give the number to another process.
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    removeTemporaries(job_.output, pid);
    const int signal = WTERMSIG(status);
    reporter.error(job_.input + ": processing crashed (signal " + std::to_string(signal) + ", " +
                   strsignal(signal) + "); nothing written, the other files go on");
    return kExitProcessing;
}

}  // namespace denoise
