// Headers that make libsndfile loop for ever, refused before it reads them.
#pragma once

namespace denoise {

// True when the regular file open as `fd` is a RIFF, RIFX or RF64 file
// whose LIST chunk holds an entry so long (a size near 4 GiB in a small
// chunk) that libsndfile's 32-bit count of the LIST's bytes wraps around:
// for an entry it skips, its open then never returns. Reads with pread, so the descriptor's offset
// is unchanged; a file that cannot be read says false (the open reports it).
bool listChunkOverruns(int fd);

}  // namespace denoise
