#include "batch.h"

#include <poll.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

#include "denoise_file.h"
#include "file_process.h"
#include "interrupt.h"
#include "tool_error.h"

namespace denoise {
namespace {

std::string baseName(const std::string& path) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    const size_t slash = path.find_last_of('/', end);
    return path.substr(slash == std::string::npos ? 0 : slash + 1,
                       end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

std::vector<FileJob> planJobs(const Options& options) {
    std::vector<FileJob> jobs;
    std::map<std::string, std::string> claimed;  // output -> the input writing it
    for (const auto& input : options.inputs) {
        const std::string output = options.outDir + "/" + baseName(input);
        const auto [it, fresh] = claimed.emplace(output, input);
        if (!fresh)
            throw ToolError(kExitUsage,
                            input + " and " + it->second + " would both be written to " + output);
        jobs.push_back({input, output});
    }
    return jobs;
}

void makeOutputDir(const std::string& dir) {
    if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat status = {};
        if (stat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
        throw fileError(dir, "exists and is not a directory");
    }
    throw fileError(dir,
                    std::string("cannot create the output directory: ") + std::strerror(errno));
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
    const std::vector<FileJob> jobs = planJobs(options);
    makeOutputDir(options.outDir);

    std::vector<double> seconds;
    for (const auto& job : jobs) seconds.push_back(announcedSeconds(job.input));
    reporter.startProgress(std::accumulate(seconds.begin(), seconds.end(), 0.0));

    const size_t limit = options.jobs != 0 ? options.jobs : usableCpus();
    std::vector<std::unique_ptr<FileProcess>> running;
    std::vector<size_t> runningJob;
    int status = 0;
    bool stopping = false;
    for (size_t next = 0; next < jobs.size() || !running.empty();) {
        while (!interrupted() && next < jobs.size() && running.size() < limit) {
            try {
                running.push_back(std::make_unique<FileProcess>(jobs[next], options));
                runningJob.push_back(next);
            } catch (const ToolError& e) {
                reporter.error(e.what());
                status = std::max(status, e.status());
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
            status = std::max(status, running[i]->finish(reporter));
            // Progress in milliseconds of the file's announced length.
            reporter.advance(static_cast<uint64_t>(seconds[runningJob[i]] * 1000.0), 1000);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            runningJob.erase(runningJob.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    reporter.stopProgress();
    return interrupted() ? kExitInterrupted : status;
}

}  // namespace denoise
