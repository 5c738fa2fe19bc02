#include "batch.h"

#include <poll.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "batch_plan.h"
#include "denoise_file.h"
#include "file_process.h"
#include "interrupt.h"
#include "tool_error.h"

namespace denoise {
namespace {

void makeDir(const std::string& dir) {
    if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat status = {};
        if (stat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
        throw fileError(dir, "exists and is not a directory");
    }
    throw fileError(dir,
                    std::string("cannot create the output directory: ") + std::strerror(errno));
}

// The folders of an output below the output folder, which exists.
void makeParents(const std::string& outDir, const std::string& output) {
    for (size_t slash = output.find('/', outDir.size() + 1); slash != std::string::npos;
         slash = output.find('/', slash + 1))
        makeDir(output.substr(0, slash));
}

// The CPUs this process may run on (taskset, cgroups' cpusets), not the
// machine's: the default number of files processed at once.
size_t usableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

int denoiseBatch(const Options& options, Reporter& reporter) {
    // "denoised/" and "denoised" name the same folder and the same outputs.
    const std::string outDir =
        options.outDir.find_first_not_of('/') == std::string::npos
            ? options.outDir
            : options.outDir.substr(0, options.outDir.find_last_not_of('/') + 1);
    const BatchPlan plan = planBatch(options, outDir);
    const std::vector<FileJob>& jobs = plan.jobs;
    makeDir(outDir);

    std::vector<double> seconds;
    for (const auto& job : jobs) seconds.push_back(announcedSeconds(job.input));
    reporter.startProgress(std::accumulate(seconds.begin(), seconds.end(), 0.0));

    const size_t limit = options.jobs != 0 ? options.jobs : usableCpus();
    std::vector<std::unique_ptr<FileProcess>> running;
    std::vector<size_t> runningJob;
    int status = 0;
    size_t written = 0, failed = 0;
    bool stopping = false;
    for (size_t next = 0; next < jobs.size() || !running.empty();) {
        while (!interrupted() && next < jobs.size() && running.size() < limit) {
            try {
                makeParents(outDir, jobs[next].output);
                running.push_back(std::make_unique<FileProcess>(jobs[next], options));
                runningJob.push_back(next);
            } catch (const ToolError& e) {
                // A refused start (a process limit, ulimit -u, or memory) is
                // tried again once a running child has ended; with none
                // running it will not pass, and the file fails.
                if (dynamic_cast<const StartRefused*>(&e) != nullptr && !running.empty()) break;
                reporter.error(e.what());
                status = std::max(status, e.status());
                ++failed;
            }
            ++next;
        }
        if (interrupted() && !stopping) {  // Ctrl-C reaches the children too; SIGTERM may not
            for (auto& process : running) process->stop();
            stopping = true;
            next = jobs.size();
        }
        if (running.empty()) break;
        std::vector<pollfd> fds;
        for (auto& process : running) fds.push_back({process->errorPipe(), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR: seen above
        for (size_t i = running.size(); i-- > 0;) {
            if (fds[i].revents == 0 || running[i]->relay(reporter)) continue;
            const int fileStatus = running[i]->finish(reporter);
            status = std::max(status, fileStatus);
            ++(fileStatus == 0 ? written : failed);
            // Progress in milliseconds of the file's announced length.
            reporter.advance(static_cast<uint64_t>(seconds[runningJob[i]] * 1000.0), 1000);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            runningJob.erase(runningJob.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    reporter.stopProgress();
    // Files not started after Ctrl-C count as skipped, with those of the
    // folders that are not sound files.
    const size_t skipped = plan.skipped + jobs.size() - written - failed;
    reporter.summary("ans-denoise: written " + std::to_string(written) + ", skipped " +
                     std::to_string(skipped) + ", failed " + std::to_string(failed));
    return interrupted() ? kExitInterrupted : status;
}

}  // namespace denoise
