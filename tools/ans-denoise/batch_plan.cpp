/*
 * Turns the inputs of a batch into a list of jobs, without creating anything on disk. For each
 * input, planBatch fills a Walk with the files found, either by descending into a folder or by
 * taking the file as given, and then maps each to a path under the output folder. The claimed
 * outputs and the skipped count carry over from one input to the next, so a clash between two
 * inputs stops the batch at the planning stage.
 */
#include "batch_plan.h"

#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

#include "output_format.h"
#include "tool_error.h"

namespace denoise {
namespace {

// Ignores trailing slashes: "in/a.wav" gives "a.wav" and "in/b/" gives "b". A path of nothing but
// slashes, or an empty one, comes back unchanged.
std::string baseName(const std::string& path) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    const size_t slash = path.find_last_of('/', end);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end - start + 1);
}

// Empty when the path cannot be resolved, as with an output folder that does not exist yet.
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool isDirectory(const std::string& path) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Raw files need their layout given (--raw), so they are never picked up.
bool isSoundName(const std::string& name) {
    const int major = majorFormatOf(name);
    return major != 0 && major != SF_FORMAT_RAW;
}

// readdir() promises no order, so sorting makes the plan repeatable. Dropping names that start
// with a dot also drops "." and "..", which would send the walk round in circles.
std::vector<std::string> sortedEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* stream = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(stream))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        closedir(stream);
    } else {
        throw fileError(dir, "cannot read the folder");
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Walk {
    const std::string& outReal;
    BatchPlan& plan;
    std::vector<std::pair<std::string, std::string>> found;  // input, path inside the folder

    // `inside` is the path below the folder given, empty at the top: from "in", the file
    // "in/a/x.wav" is recorded with "a/x.wav".
    void folder(const std::string& dir, const std::string& inside) {
        for (const std::string& name : sortedEntries(dir)) {
            const std::string path = joinPath(dir, name);
            const std::string relative = inside.empty() ? name : inside + "/" + name;
            if (isDirectory(path)) {
                // Resolved paths are compared, so the output folder is recognised under another
                // spelling or through a link, and earlier outputs are not taken as inputs.
                if (realPath(path) != outReal) folder(path, relative);
            } else if (isSoundName(name)) {
                found.emplace_back(path, relative);
            } else {
                ++plan.skipped;
            }
        }
    }
};

}  // namespace

std::string joinPath(const std::string& dir, const std::string& name) {
    const size_t end = dir.find_last_not_of('/');
    // No character other than a slash: an empty `dir` leaves the name relative, while "/" or "//"
    // gives "/name".
    if (end == std::string::npos) return dir.empty() ? name : "/" + name;
    return dir.substr(0, end + 1) + "/" + name;
}

BatchPlan planBatch(const Options& options, const std::string& outDir) {
    BatchPlan plan;
    const std::string outReal = realPath(outDir);
    std::map<std::string, std::string> claimed;  // output -> the input writing it
    for (const auto& input : options.inputs) {
        Walk walk{outReal, plan, {}};
        if (isDirectory(input)) {
            // Without the empty check, two paths that both fail to resolve would count as equal.
            if (!outReal.empty() && realPath(input) == outReal)
                throw ToolError(kExitUsage, input +
                                                " is the output folder -o names; give the "
                                                "outputs a folder of their own");
            // The count runs over all inputs, so the difference gives this folder's share for the
            // message.
            const size_t before = plan.skipped;
            walk.folder(input, "");
            if (walk.found.empty())
                throw ToolError(kExitUsage,
                                input + ": no sound files in this folder or below it (" +
                                    std::to_string(plan.skipped - before) +
                                    " other file(s); sound files are named .wav, .flac, .ogg, "
                                    ".aiff, ...)");
        } else {
            // A file named directly is taken whatever its extension.
            walk.found.emplace_back(input, baseName(input));
        }
        for (const auto& [source, relative] : walk.found) {
            const std::string output = joinPath(outDir, relative);
            // emplace() keeps the first entry, so on a clash it->second is the earlier input:
            // "a/x.wav" and "b/x.wav" both claim "out/x.wav".
            const auto [it, fresh] = claimed.emplace(output, source);
            if (!fresh)
                throw ToolError(kExitUsage, source + " and " + it->second +
                                                " would both be written to " + output);
            plan.jobs.push_back({source, output});
        }
    }
    return plan;
}

}  // namespace denoise
