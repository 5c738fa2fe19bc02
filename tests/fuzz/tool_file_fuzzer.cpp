// libFuzzer target for the tool's reading of audio files: the input is the
// file's bytes, opened by path (an in-memory file) exactly as ans-denoise
// opens its input, so libsndfile's parsing of any container and the tool's
// own checks (damaged headers, files cut short, the header's announced
// length) meet every kind of damage.
//
// Checks: an input is either refused with a ToolError whose message names
// the file, or opened with at least one channel and a positive rate; the
// samples read are finite or the file's own; a shortfall message names the
// file; the output format chosen for it, when one is, is one libsndfile
// accepts; the text tags come out as valid UTF-8; and the first blocks
// decoded go through the engine at the block length the tool plans for the
// file's rate, giving finite output. Any failure aborts with a message.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine.h"
#include "input_file.h"
#include "output_format.h"
#include "text_tags.h"
#include "tool_error.h"

namespace {

using namespace denoise;

constexpr sf_count_t kMaxFrames = 1 << 15;  // frames decoded per input
constexpr int kEngineBlocks = 3;
constexpr int kMaxEngineChannels = 8;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "tool_file_fuzzer: %s\n", what.c_str());
    std::abort();
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The input's bytes as a file with a path, rewritten for every input.
const std::string& InputPath(const uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("tool_file_fuzzer", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) Fail("no in-memory file");
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
        if (n <= 0) Fail("cannot write the in-memory file");
        at += static_cast<std::size_t>(n);
    }
    return path;
}

void CheckTags(SNDFILE* file) {
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type) {
        const char* tag = sf_get_string(file, type);
        if (tag == nullptr) continue;
        const std::string text = tag;
        const std::string utf8 = isUtf8(text) ? text : latin1ToUtf8(text);
        if (!isUtf8(utf8))
            Fail(std::string("tag ") + tagName(type) + " not UTF-8 after conversion");
    }
}

void CheckOutputFormats(const std::string& path, const SF_INFO& info) {
    for (const char* out : {"out.wav", "out.flac", "out.ogg", "out.aiff"}) {
        for (bool floatOutput : {false, true}) {
            std::string notice;
            try {
                SF_INFO format = {};
                format.samplerate = info.samplerate;
                format.channels = info.channels;
                format.format = outputFormat(out, info, floatOutput, notice);
                if (!sf_format_check(&format)) Fail(path + ": output format libsndfile refuses");
            } catch (const ToolError& error) {
                if (std::string(error.what()).empty()) Fail("empty output format error");
            }
        }
    }
}

void Decode(const std::string& path) {
    InputFile input(path);
    const SF_INFO& info = input.info();
    if (info.channels < 1 || info.samplerate < 1) Fail("opened with a damaged header");
    CheckTags(input.handle());
    CheckOutputFormats(path, info);

    const int channels = info.channels;
    const FramePlan plan = planFrame(10.0, info.samplerate);
    if (plan.samples < 1 || plan.samples > ANS_MAX_FRAME_LEN(info.samplerate))
        Fail("planned block length outside the library's limits");
    const bool run = channels <= kMaxEngineChannels && info.samplerate <= ANS_MAX_SAMPLE_RATE;
    std::vector<float> block(static_cast<std::size_t>(plan.samples) * channels);
    std::vector<float> out(block.size());
    sf_count_t frames = 0;
    int blocks = 0;
    if (run) {
        Engine engine(path, plan.samples, channels, info.samplerate, ANS_DEPTH_DEFAULT_DB,
                      ANS_MODE_DEFAULT, false);
        while (frames < kMaxFrames) {
            const sf_count_t n = input.read(block.data(), plan.samples);
            if (n <= 0) break;
            if (n > plan.samples) Fail("read more frames than asked for");
            frames += n;
            if (blocks++ >= kEngineBlocks) continue;
            std::fill(block.begin() + n * channels, block.end(), 0.0f);
            engine.process(block.data(), out.data());
            for (float y : out) {
                if (!std::isfinite(y)) Fail(path + ": non-finite output");
            }
        }
    } else {
        while (frames < kMaxFrames && input.read(block.data(), plan.samples) > 0) {
            frames += plan.samples;
        }
    }
    const std::string damage = input.shortfall(static_cast<uint64_t>(frames));
    if (!damage.empty() && !StartsWith(damage, path + ": ")) Fail("shortfall not naming the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = InputPath(data, size);
    try {
        Decode(path);
    } catch (const ToolError& error) {
        if (!StartsWith(error.what(), path + ": "))
            Fail(std::string("error not naming the file: ") + error.what());
    }
    return 0;
}
