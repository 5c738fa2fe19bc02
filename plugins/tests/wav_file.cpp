/*
 * Converts between WAV files and samples held as doubles. Reading loads the whole file, walks its
 * chunks until the data chunk and decodes each sample by the format found on the way; writing
 * builds the complete file in memory and stores it in one go. Both directions go through
 * little-endian byte helpers, so the byte order of the header fields does not depend on the
 * machine.
 */
#include "wav_file.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ans_plugins {
namespace {

// Starts at the highest byte, so the bytes 34 12 give 0x1234. At most four bytes fit the result.
uint32_t le(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

void put(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xff));
}

constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xfffe;

double decode(uint32_t raw, const Wav& wav) {
    if (wav.isFloat) {
        float x;
        std::memcpy(&x, &raw, sizeof x);
        return x;
    }
    // The cast to 16 bits restores the sign: 0xffff becomes -1, hence -1/32768.
    if (wav.bits == 16) return static_cast<int16_t>(raw) / 32768.0;
    return static_cast<int32_t>(raw) / 2147483648.0;
}

uint32_t encode(double x, const Wav& wav) {
    if (wav.isFloat) {
        const auto f = static_cast<float>(x);
        uint32_t raw;
        std::memcpy(&raw, &f, sizeof raw);
        return raw;
    }
    const double full = std::ldexp(1.0, wav.bits - 1);
    // Positive full scale has no integer of its own: at 16 bits, 1.0 scales to 32768 and is
    // clipped to 32767, while -1.0 fits as -32768. A NaN ends up at -full, because fmax returns
    // its other argument.
    const double q = std::fmin(std::fmax(std::nearbyint(x * full), -full), full - 1);
    return static_cast<uint32_t>(static_cast<int32_t>(q));
}

}  // namespace

Wav readWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields no bytes and so fails the size check below.
    const std::vector<unsigned char> d{std::istreambuf_iterator<char>(file), {}};
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4)) {
        throw std::runtime_error(path + ": not a WAV file");
    }
    Wav wav;
    uint16_t format = 0;
    for (size_t at = 12; at + 8 <= d.size();) {
        const size_t size = le(&d[at + 4], 4), body = at + 8;
        if (body + size > d.size()) throw std::runtime_error(path + ": truncated chunk");
        if (!std::memcmp(&d[at], "fmt ", 4) && size >= 16) {
            format = static_cast<uint16_t>(le(&d[body], 2));
            wav.channels = static_cast<int32_t>(le(&d[body + 2], 2));
            wav.rate = static_cast<int32_t>(le(&d[body + 4], 4));
            wav.bits = static_cast<int>(le(&d[body + 14], 2));
            // An extensible header keeps the actual format tag in the first two bytes of its
            // sub-format field, at offset 24.
            if (format == kExtensible && size >= 26)
                format = static_cast<uint16_t>(le(&d[body + 24], 2));
        } else if (!std::memcmp(&d[at], "data", 4)) {
            // The fmt chunk has to come before the data: until then format is 0, which is rejected
            // here.
            wav.isFloat = format == kFloat;
            const bool pcm = format == kPcm && (wav.bits == 16 || wav.bits == 32);
            if (!pcm && !(wav.isFloat && wav.bits == 32)) {
                throw std::runtime_error(path + ": neither 16/32-bit PCM nor 32-bit float");
            }
            const size_t width = static_cast<size_t>(wav.bits) / 8;
            // Leftover bytes too few for a whole sample are dropped.
            for (size_t i = body; i + width <= body + size; i += width) {
                wav.samples.push_back(decode(le(&d[i], static_cast<int>(width)), wav));
            }
            return wav;
        }
        // Chunks are padded to an even length that size leaves out: a size of 5 advances 6 bytes
        // past the header.
        at = body + size + (size & 1);
    }
    throw std::runtime_error(path + ": no data chunk");
}

void writeWav(const std::string& path, const Wav& wav) {
    const auto width = static_cast<uint32_t>(wav.bits / 8);
    const auto dataBytes = static_cast<uint32_t>(wav.samples.size() * width);
    // Float files carry the extension size and a fact chunk, as readers expect.
    const uint32_t fmtBytes = wav.isFloat ? 18 : 16, factBytes = wav.isFloat ? 12 : 0;
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte header. For 100 samples of 16-bit PCM it is 4 + 8 +
    // 16 + 0 + 8 + 200 = 236, in a file of 244 bytes.
    put(out, 4 + 8 + fmtBytes + factBytes + 8 + dataBytes, 4);
    out += "WAVEfmt ";
    put(out, fmtBytes, 4);
    put(out, wav.isFloat ? kFloat : kPcm, 2);
    put(out, static_cast<uint32_t>(wav.channels), 2);
    put(out, static_cast<uint32_t>(wav.rate), 4);
    put(out, static_cast<uint32_t>(wav.rate) * static_cast<uint32_t>(wav.channels) * width, 4);
    put(out, static_cast<uint32_t>(wav.channels) * width, 2);
    put(out, width * 8, 2);
    if (wav.isFloat) {
        put(out, 0, 2);
        out += "fact";
        put(out, 4, 4);
        put(out, static_cast<uint32_t>(wav.frames()), 4);
    }
    out += "data";
    put(out, dataBytes, 4);
    // Only the low width bytes are written, which drops the sign extension of negative 16-bit
    // values.
    for (const double x : wav.samples) put(out, encode(x, wav), static_cast<int>(width));
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file) throw std::runtime_error(path + ": cannot write");
}

}  // namespace ans_plugins
