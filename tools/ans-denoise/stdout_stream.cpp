/*
 * Turns float samples into little-endian bytes and puts them on standard output. WavStreamWriter
 * sends the header from its constructor, so no sample can precede it; each later block is encoded
 * into a reused buffer and passed to writeStandardOutput, which returns only once all of it is
 * written. The header and the buffer both take their sample width from encodedBytes, which keeps
 * the announced format and the data in step.
 */
#include "stdout_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "interrupt.h"
#include "pcm_rounding.h"
#include "tool_error.h"

namespace denoise {
namespace {

constexpr uint32_t kStreamingLength = 0xFFFFFFFF;  // "to the end of the stream"

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xff));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

const char* const kStandardOutput = "standard output";

void writeStandardOutput(const uint8_t* buffer, size_t size) {
    // A pipe may take only part of the buffer, so the pointer and size advance by what was
    // accepted. After EINTR nothing has been consumed, and the same bytes are tried again if
    // checkInterrupt returns.
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, buffer, size);
        if (n >= 0) {
            buffer += n;
            size -= static_cast<size_t>(n);
        } else if (errno == EINTR) {
            checkInterrupt(kStandardOutput);
        } else {
            throw fileError(kStandardOutput, "cannot write: " + writeErrorText(errno));
        }
    }
}

size_t encodedBytes(int subtype) {
    return subtype == SF_FORMAT_PCM_16 ? 2 : subtype == SF_FORMAT_PCM_24 ? 3 : 4;
}

void encodeLittleEndian(int subtype, const float* samples, uint8_t* bytes, size_t count) {
    const size_t width = encodedBytes(subtype);
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        if (subtype == SF_FORMAT_FLOAT) {
            std::memcpy(&bits, &samples[i], sizeof bits);
        } else {
            bits = static_cast<uint32_t>(toPcm(samples[i], subtype == SF_FORMAT_PCM_16 ? 16 : 24));
        }
        // Shifting gives the low byte first whatever the host's byte order. In 24-bit output the
        // top byte, mere sign extension, is dropped: -2 is 0xFFFFFFFE and goes out as FE FF FF.
        for (size_t k = 0; k < width; ++k)
            bytes[width * i + k] = static_cast<uint8_t>(bits >> (8 * k));
    }
}

WavStreamWriter::WavStreamWriter(int channels, int rate, int subtype)
    : channels_(channels), subtype_(subtype) {
    const uint32_t width = static_cast<uint32_t>(encodedBytes(subtype));
    const uint32_t align = width * static_cast<uint32_t>(channels);
    std::vector<uint8_t> header;
    putTag(header, "RIFF");
    put32(header, kStreamingLength);
    putTag(header, "WAVE");
    putTag(header, "fmt ");
    // Size of the six fields that follow, up to the data tag: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    put32(header, 16);
    put16(header, subtype == SF_FORMAT_FLOAT ? 3 : 1);  // IEEE float or integer PCM
    put16(header, static_cast<uint32_t>(channels));
    put32(header, static_cast<uint32_t>(rate));
    // Bytes per second: stereo PCM_24 at 48000 Hz has an align of 6, giving 288000.
    put32(header, static_cast<uint32_t>(rate) * align);
    put16(header, align);
    put16(header, 8 * width);
    putTag(header, "data");
    put32(header, kStreamingLength);
    writeStandardOutput(header.data(), header.size());
}

void WavStreamWriter::write(const float* samples, sf_count_t frames) {
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
    bytes_.resize(count * encodedBytes(subtype_));
    encodeLittleEndian(subtype_, samples, bytes_.data(), count);
    writeStandardOutput(bytes_.data(), bytes_.size());
}

}  // namespace denoise
