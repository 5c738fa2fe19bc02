#include "header_guard.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace denoise {
namespace {

constexpr int kMaxChunks = 4096;             // top-level chunks looked at
constexpr uint64_t kMaxListBytes = 1 << 20;  // of a LIST's body read

uint32_t sizeAt(const uint8_t* bytes, bool bigEndian) {
    return bigEndian ? uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                           uint32_t{bytes[2]} << 8 | bytes[3]
                     : uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 |
                           uint32_t{bytes[1]} << 8 | bytes[0];
}

// Whether an entry of a LIST chunk (`body`, what the file holds of it) is so
// long that libsndfile's skip over it goes backwards (a size of 2 GiB or
// more, negative as a 32-bit offset) or its 32-bit count of the LIST's
// bytes wraps around. The body is walked as libsndfile walks it: "INFO" and
// "adtl" are markers without a size wherever they stand, and any other
// four bytes, a known entry or not (the LIST's own type included), are an
// entry followed by its size.
bool entriesWrap(const std::vector<uint8_t>& body, bool bigEndian) {
    for (uint64_t at = 0; at + 4 <= body.size();) {
        if (std::memcmp(body.data() + at, "INFO", 4) == 0 ||
            std::memcmp(body.data() + at, "adtl", 4) == 0) {
            at += 4;
            continue;
        }
        if (at + 8 > body.size()) break;
        const uint64_t size = sizeAt(body.data() + at + 4, bigEndian);
        if (size > INT32_MAX || at + 8 + size > UINT32_MAX) return true;
        at += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace

bool listChunkOverruns(int fd) {
    uint8_t head[12];
    if (pread(fd, head, sizeof head, 0) != sizeof head) return false;
    const bool bigEndian = std::memcmp(head, "RIFX", 4) == 0;
    if (!bigEndian && std::memcmp(head, "RIFF", 4) != 0 && std::memcmp(head, "RF64", 4) != 0)
        return false;
    uint64_t at = 12;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        uint8_t header[8];
        if (pread(fd, header, sizeof header, static_cast<off_t>(at)) != sizeof header) break;
        const uint64_t size = sizeAt(header + 4, bigEndian);
        if (std::memcmp(header, "LIST", 4) == 0 && size >= 4) {
            std::vector<uint8_t> body(size < kMaxListBytes ? size : kMaxListBytes);
            const ssize_t got = pread(fd, body.data(), body.size(), static_cast<off_t>(at + 8));
            body.resize(got > 0 ? static_cast<size_t>(got) : 0);
            if (entriesWrap(body, bigEndian)) return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace denoise
