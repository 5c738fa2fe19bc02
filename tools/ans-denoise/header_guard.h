// Headers that make libsndfile loop for ever, refused before it reads them.
#pragma once

namespace denoise {

// True when the regular file open as `fd` is a RIFF, RIFX or RF64 file
// whose LIST chunk holds an entry of 2 GiB or more, read as libsndfile
// reads the chunk: its skip over such an entry (of a type it does not know)
// goes backwards or its 32-bit count of the LIST's bytes wraps around, and
// its open never returns. Reads with pread, so the
// descriptor's offset is unchanged; a file that cannot be read says false (the open reports it).
bool listChunkOverruns(int fd);

}  // namespace denoise
