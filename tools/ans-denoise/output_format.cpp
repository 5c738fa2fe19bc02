/*
 * Chooses the container and sample format of an output and explains in a notice when the input's
 * own format is not kept. The extension settles the container; sample formats are then tried
 * against libsndfile by opening a writer that discards its bytes, so a choice is known to open
 * before any output file exists. outputFormat() serves files, while streamSubtype() applies a
 * shorter list to the WAV stream on standard output. In both, an explicit request is either met or
 * refused, never replaced.
 */
#include "output_format.h"

#include <strings.h>

#include "stdout_stream.h"
#include "tool_error.h"

namespace denoise {
namespace {

// A dot counts only in the last path component: "out.d/take" has no extension, and "a.b.wav" gives
// "wav".
std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

// Takes a container alone or a sample format alone; given both combined, libsndfile would look up
// only the container.
std::string formatName(int format) {
    SF_FORMAT_INFO info = {};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr)
        return "?";
    return info.name;
}

// Like blockCodec(), this compares bare subtypes, so the caller must first mask the container out
// of a full format.
bool lossy(int subtype) {
    switch (subtype) {
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return true;
        default:
            return false;
    }
}

bool blockCodec(int subtype) {
    switch (subtype) {
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
        case SF_FORMAT_GSM610:
        case SF_FORMAT_VOX_ADPCM:
        case SF_FORMAT_NMS_ADPCM_16:
        case SF_FORMAT_NMS_ADPCM_24:
        case SF_FORMAT_NMS_ADPCM_32:
        case SF_FORMAT_G721_32:
        case SF_FORMAT_G723_24:
        case SF_FORMAT_G723_40:
        case SF_FORMAT_DWVW_12:
        case SF_FORMAT_DWVW_16:
        case SF_FORMAT_DWVW_24:
        case SF_FORMAT_DWVW_N:
            return true;
        default:
            return false;
    }
}

// A writer into nowhere: libsndfile checks the format and starts the encoder.
sf_count_t nowhereLength(void*) {
    return 0;
}
sf_count_t nowhereSeek(sf_count_t, int, void*) {
    return 0;
}
sf_count_t nowhereRead(void*, sf_count_t, void*) {
    return 0;
}
// Claims that every byte was taken, since a short count would look like a failed write and make a
// usable format seem unwritable.
sf_count_t nowhereWrite(const void*, sf_count_t count, void*) {
    return count;
}
sf_count_t nowhereTell(void*) {
    return 0;
}

// Whether libsndfile writes `format` for the input's channels and rate:
// sf_format_check alone accepts some it cannot encode (MP3 in WAV).
bool writable(int format, const SF_INFO& input) {
    SF_INFO probe = {};
    probe.format = format;
    probe.channels = input.channels;
    probe.samplerate = input.samplerate;
    if (sf_format_check(&probe) == 0) return false;
    SF_VIRTUAL_IO nowhere = {nowhereLength, nowhereSeek, nowhereRead, nowhereWrite, nowhereTell};
    // The encoder starts only here, so this is where a rate or channel count that it refuses shows
    // up.
    SNDFILE* file = sf_open_virtual(&nowhere, SFM_WRITE, &probe, nullptr);
    if (file == nullptr) return false;
    sf_close(file);
    return true;
}

}  // namespace

int majorFormatOf(const std::string& path) {
    const std::string extension = extensionOf(path);
    struct Alias {
        const char* extension;
        int major;
    };
    // Looked up before libsndfile's own list. "opus" and "ogg" share a container, so
    // outputFormat() looks at the extension again to tell them apart.
    static const Alias aliases[] = {
        {"ogg", SF_FORMAT_OGG},   {"opus", SF_FORMAT_OGG}, {"aif", SF_FORMAT_AIFF},
        {"aifc", SF_FORMAT_AIFF}, {"wave", SF_FORMAT_WAV}, {"mp3", SF_FORMAT_MPEG},
    };
    for (const Alias& alias : aliases)
        if (strcasecmp(extension.c_str(), alias.extension) == 0) return alias.major;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info = {};
        // The format field carries the index in and the container's code out.
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        if (info.extension != nullptr && strcasecmp(extension.c_str(), info.extension) == 0)
            return info.format & SF_FORMAT_TYPEMASK;
    }
    return 0;
}

int majorFormatFor(const std::string& path, int status) {
    // The caller picks the exit status, as the same mistake can surface while reading options or
    // later while processing.
    if (const int major = majorFormatOf(path)) return major;
    throw ToolError(status, path +
                                ": unknown output format; name it by its extension (.wav, "
                                ".flac, .ogg, .aiff, ...)");
}

const char* bitsName(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_16:
            return "16";
        case SF_FORMAT_PCM_24:
            return "24";
        case SF_FORMAT_PCM_32:
            return "32";
        default:
            return "float";
    }
}

// An input of 8-bit PCM, for example, goes out as float with a notice, while 16-bit PCM stays as
// it is and leaves the notice untouched.
int streamSubtype(const SF_INFO& input, int requestedSubtype, std::string& notice) {
    const auto carried = [](int subtype) {
        return subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24 ||
               subtype == SF_FORMAT_FLOAT;
    };
    if (requestedSubtype != 0) {
        if (!carried(requestedSubtype))
            throw ToolError(kExitUsage, std::string("--bits ") + bitsName(requestedSubtype) +
                                            ": the WAV stream on standard output carries 16, "
                                            "24-bit or float samples");
        return requestedSubtype;
    }
    const int own = input.format & SF_FORMAT_SUBMASK;
    if (carried(own)) return own;
    notice = std::string(kStandardOutput) +
             ": the WAV stream carries 16, 24-bit or float "
             "samples, not " +
             formatName(own) + "; writing 32 bit float";
    return SF_FORMAT_FLOAT;
}

int outputFormat(const std::string& path, const SF_INFO& input, int requestedSubtype,
                 std::string& notice) {
    const int major = majorFormatFor(path, kExitProcessing);
    const std::string majorName = formatName(major);
    // A request comes before every other rule, the Opus one included: --bits 16 with an .opus name
    // fails, because Ogg holds no PCM.
    if (requestedSubtype != 0) {
        if (!writable(major | requestedSubtype, input))
            throw fileError(path, requestedSubtype == SF_FORMAT_FLOAT
                                      ? majorName + " cannot hold 32-bit float samples (--float)"
                                      : majorName + " cannot hold " + bitsName(requestedSubtype) +
                                            "-bit integer samples (--bits " +
                                            bitsName(requestedSubtype) + ")");
        return major | requestedSubtype;
    }
    const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
    const bool sameContainer = (input.format & SF_FORMAT_TYPEMASK) == major;
    // Vorbis from an Ogg input is kept for an .ogg output but not for a .wav one; a block codec is
    // not kept even in its own container.
    const bool keepable = !blockCodec(inputSubtype) && (!lossy(inputSubtype) || sameContainer);
    const bool opus = strcasecmp(extensionOf(path).c_str(), "opus") == 0;
    if (opus && writable(major | SF_FORMAT_OPUS, input)) {
        notice = path +
                 ": writing Opus, a lossy codec: the output is the denoised sound encoded "
                 "anew, not its samples bit for bit (.flac or .wav keep them)";
        return major | SF_FORMAT_OPUS;
    }
    // The opus test stops an Ogg Vorbis input at 44100 Hz, a rate Opus does not take, from passing
    // silently into an .opus name; it reaches the loop below and gets a notice.
    if (keepable && !opus && writable(major | inputSubtype, input)) return major | inputSubtype;
    const std::string inputName = formatName(inputSubtype);
    // The reasons are tested in the order in which the rules above apply, so the notice names the
    // one that decided.
    const std::string why = opus ? "Opus cannot be written with " + std::to_string(input.channels) +
                                       " channel(s) at " + std::to_string(input.samplerate) + " Hz"
                            : blockCodec(inputSubtype) ? inputName +
                                                             " fills whole blocks, which "
                                                             "would make the output longer"
                            : keepable ? majorName + " cannot hold " + inputName + " samples"
                                       : inputName + " is not re-encoded into " + majorName;
    // The first format that opens wins. A float input for .flac gets 24-bit PCM, as FLAC has no
    // float samples; 16-bit PCM for .ogg fails with the first three and gets Vorbis.
    for (const int subtype : {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_VORBIS,
                              SF_FORMAT_MPEG_LAYER_III}) {
        if (!writable(major | subtype, input)) continue;
        notice = path + ": " + why + "; writing " + formatName(subtype);
        return major | subtype;
    }
    throw fileError(path, majorName + " cannot hold " + std::to_string(input.channels) +
                              " channels at " + std::to_string(input.samplerate) + " Hz");
}

// The mask lets this take a full format. 32-bit PCM falls under the default, so
// OutputFile::write() hands it to libsndfile as float.
int roundedPcmBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 8;
        case SF_FORMAT_PCM_16:
            return 16;
        case SF_FORMAT_PCM_24:
            return 24;
        default:
            return 0;
    }
}

}  // namespace denoise
