/*
 * Denoises a raw sample stream of unknown length, block by block, between standard input and
 * standard output. Each block is read whole, decoded to float, processed in place, encoded and
 * written, using one byte buffer and one float buffer throughout. A short block at the end is
 * padded with silence, and one more silent block pushes out what the engine still holds.
 */
#include "raw_stream.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine.h"
#include "interrupt.h"
#include "stdout_stream.h"
#include "tool_error.h"

namespace denoise {
namespace {

const char* const kInName = "standard input";

// Reads until `size` bytes or the end of input; returns the bytes read.
size_t readFully(uint8_t* buffer, size_t size) {
    // A pipe may deliver fewer bytes than asked for, so a short read is not yet the end; only a
    // read of 0 is.
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(STDIN_FILENO, buffer + got, size - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno == EINTR) {
            checkInterrupt(kInName);
        } else {
            throw fileError(kInName, std::string("cannot read: ") + std::strerror(errno));
        }
    }
    return got;
}

// Little-endian sample codecs, independent of the host's byte order.
void decode(RawFormat format, const uint8_t* bytes, float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (format == RawFormat::S16LE) {
            // The low byte comes first: 0x00 0x40 gives 16384, hence 0.5.
            const auto value = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            samples[i] = value / 32768.0f;
        } else {
            const uint8_t* b = bytes + 4 * i;
            // The top byte is widened to unsigned first, because shifting a value of 128 or more
            // by 24 would overflow int.
            const uint32_t bits = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
            std::memcpy(&samples[i], &bits, sizeof bits);
        }
    }
}

}  // namespace

StreamStats denoiseRawStream(const Options& options, Reporter& reporter) {
    const int channels = options.rawChannels, rate = options.rawRate;
    const FramePlan plan = planFrame(options.frameMs, rate);
    if (!plan.notice.empty()) reporter.notice(plan.notice);
    const int n = plan.samples;
    Engine engine(kInName, n, channels, rate, options.depthDb, options.mode, options.workers);

    const size_t sampleBytes = options.raw == RawFormat::S16LE ? 2 : 4;
    const size_t frameBytes = sampleBytes * static_cast<size_t>(channels);
    // With 480 frames of stereo S16LE, this is 960 samples and 1920 bytes.
    const size_t samples = static_cast<size_t>(n) * channels;
    std::vector<uint8_t> bytes(samples * sampleBytes);
    std::vector<float> block(samples);

    StreamStats stats;
    stats.name = "stdin -> stdout";
    stats.channels = channels;
    stats.rate = rate;
    stats.frame = n;
    stats.depthDb = options.depthDb;
    stats.mode = options.mode;
    const auto start = std::chrono::steady_clock::now();
    // The encoded output overwrites the input bytes, so the block must be decoded before this
    // runs. It writes a full block every time.
    auto processAndWrite = [&] {
        engine.process(block.data(), block.data());
        stats.output.add(block.data(), samples);
        encodeLittleEndian(options.raw == RawFormat::S16LE ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT,
                           block.data(), bytes.data(), samples);
        writeStandardOutput(bytes.data(), bytes.size());
    };
    bool any = false;
    for (;;) {
        checkInterrupt(kInName);
        const size_t got = readFully(bytes.data(), bytes.size());
        if (got == 0) break;
        // Whole frames only: 1001 bytes at 4 bytes a frame give 250 frames and 1 dropped byte.
        const size_t frames = got / frameBytes;
        decode(options.raw, bytes.data(), block.data(), frames * channels);
        // Without this, the tail would still hold the previous block's output.
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(frames * channels), block.end(),
                  0.0f);
        stats.input.add(block.data(), frames * channels);
        stats.frames += frames;
        processAndWrite();
        any = true;
        if (got < bytes.size()) {
            std::string what = "standard input ended in the middle of a block";
            if (got % frameBytes != 0)
                what += " (and of a sample frame: " + std::to_string(got % frameBytes) +
                        " trailing bytes dropped)";
            reporter.warning(what + "; the rest of the block is padded with silence");
            break;
        }
    }
    // For 1000 frames in blocks of 480, three blocks are read and a fourth flushes, so 1920 frames
    // go out. Empty input writes nothing.
    if (any) {  // flush the block still inside the engine
        std::fill(block.begin(), block.end(), 0.0f);
        processAndWrite();
    }
    stats.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return stats;
}

}  // namespace denoise
