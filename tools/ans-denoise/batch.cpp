#include "batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "denoise_file.h"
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

}  // namespace

int denoiseBatch(const Options& options, Reporter& reporter) {
    const std::vector<FileJob> jobs = planJobs(options);
    makeOutputDir(options.outDir);

    double totalSeconds = 0.0;
    for (const auto& job : jobs) totalSeconds += announcedSeconds(job.input);
    reporter.startProgress(totalSeconds);

    std::atomic<size_t> next{0};
    std::atomic<int> status{0};
    auto work = [&] {
        for (size_t i; !interrupted() && (i = next.fetch_add(1)) < jobs.size();) {
            try {
                reporter.summary(formatSummary(denoiseFile(jobs[i], options, reporter)));
            } catch (const ToolError& e) {
                reporter.error(e.what());
                int seen = status.load();
                while (seen < e.status() && !status.compare_exchange_weak(seen, e.status())) {
                }
            }
        }
    };
    unsigned threads =
        options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(jobs.size()));
    std::vector<std::thread> pool;
    {
        const SignalsBlocked blocked;  // interrupts go to this thread
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    }
    work();
    for (auto& thread : pool) thread.join();
    reporter.stopProgress();
    return interrupted() ? kExitInterrupted : status.load();
}

}  // namespace denoise
