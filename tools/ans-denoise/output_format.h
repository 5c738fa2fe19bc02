// What an output file is written as: the same rules in single-file and
// batch mode.
//
// Container: the one the output file's extension names (libsndfile's own
// extensions plus the aliases ogg, opus, aif, aifc, wave, mp3); an
// extension that names none is refused.
//
// Samples: the first of these that libsndfile can write into the container
// for the input's channels and rate (tried by opening a writer):
//   1. Opus, when the extension is .opus;
//   2. the input's own sample format, unless it is
//      - a lossy codec (Vorbis, Opus, MPEG layers I-III) and the container
//        is not the input's: a decoded lossy stream is not re-encoded in
//        another codec, or
//      - a block codec (IMA and MS ADPCM, GSM 6.10, G.721, G.723, NMS and
//        VOX ADPCM, DWVW): these fill whole blocks, so the output would be
//        longer than the input;
//   3. 32-bit float, 24-bit, 16-bit PCM, Vorbis, MPEG layer III, in this
//      order; taking one of these in place of the input's own format prints
//      a notice saying why, e.g. "OUT: AIFF cannot hold Vorbis samples;
//      writing 32 bit float".
// --bits (16, 24, 32, float; --float is --bits float) asks for one sample
// format, and fails where the container has none.
#pragma once

#include <sndfile.h>

#include <string>

namespace denoise {

// The container the extension of `path` names, or 0 when it names none.
int majorFormatOf(const std::string& path);

// The same, throwing a ToolError with `status` when it names none.
int majorFormatFor(const std::string& path, int status);

// The full SF_INFO format of the output `path` for an input described by
// `input`; `notice` is set when the input's sample format cannot be kept.
// Throws a ToolError when no sample format fits.
int outputFormat(const std::string& path, const SF_INFO& input, int requestedSubtype,
                 std::string& notice);

// The samples of the WAV stream on standard output (`-`): --bits 16, 24 or
// float, else the input's where it is one of those, else 32-bit float with
// a notice. --bits 32 is an error there.
int streamSubtype(const SF_INFO& input, int requestedSubtype, std::string& notice);

// The --bits value of SF_FORMAT_PCM_16/24/32 or FLOAT.
const char* bitsName(int subtype);

// Bits of an integer sample format converted by pcm_rounding.h (8, 16 or
// 24: signed or unsigned 8-bit, 16-bit and 24-bit PCM); 0 for any other,
// which is written as float samples through libsndfile.
int roundedPcmBits(int format);

}  // namespace denoise
