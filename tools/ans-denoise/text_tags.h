// Text tags (title, artist, comment, ...) carried from the input to the
// output. Every writer gets them as UTF-8: FLAC refuses anything else (and
// libsndfile then frees the refused tag twice), so a tag that is not valid
// UTF-8 is taken as Latin-1, the usual 8-bit encoding of WAV INFO chunks,
// and converted.
#pragma once

#include <string>

namespace denoise {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF,
// and none of the non-characters U+FFFE, U+FFFF that FLAC also refuses.
bool isUtf8(const std::string& text);

std::string latin1ToUtf8(const std::string& text);

// The name of an SF_STR_* tag type, for messages ("title", "comment", ...).
const char* tagName(int type);

}  // namespace denoise
