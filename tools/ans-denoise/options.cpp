/*
 * Turns the command line into an Options object and supplies the help text and mode names.
 * parseOptions() first walks the options with getopt_long, converting each value through a small
 * parser, and then checks what needs the whole line: the file names, the depth and the
 * combinations. A refusal is thrown as a ToolError with the usage status, which main prints.
 * getopt keeps its position in global variables, so two threads must not parse at once.
 */
#include "options.h"

#include <getopt.h>
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ans.h"
#include "tool_error.h"

namespace denoise {
namespace {

// Returns the error for the caller to throw, so that the compiler sees the path end there.
ToolError usage(const std::string& message) {
    return ToolError(kExitUsage, message);
}

// Accepts text that is a finite number from start to end: "10ms" fails on the rest after the
// digits, "" because nothing was read, "1e999" on ERANGE, and "nan" or "inf" on the finite test.
// errno is cleared first because strtod leaves it alone on success.
double parseNumber(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw usage(std::string(option) + ": '" + text + "' is not a number");
    return value;
}

// Reads a decimal integer with both limits included. With limits 1 and 4096, "0" is out of range,
// while "4x" is not a whole number; a value too large for long also gets the second message,
// through ERANGE.
long parseInteger(const char* option, const char* text, long low, long high) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE)
        throw usage(std::string(option) + ": '" + text + "' is not a whole number");
    if (value < low || value > high)
        throw usage(std::string(option) + ": " + text + " is out of range (" + std::to_string(low) +
                    " to " + std::to_string(high) + ")");
    return value;
}

RawFormat parseRawFormat(const char* text) {
    const std::string name = text;
    if (name == "s16le") return RawFormat::S16LE;
    if (name == "f32le") return RawFormat::F32LE;
    throw usage("--raw: unknown sample format '" + name + "' (use s16le or f32le)");
}

// The reverse of modeName(): a batch passes the mode to its children by name, so a new mode has to
// be added to both.
int parseMode(const char* text) {
    const std::string name = text;
    if (name == ANS_MODE_DEFAULT_NAME) return ANS_MODE_DEFAULT;
    if (name == ANS_MODE_SPEECH_NAME) return ANS_MODE_SPEECH;
    throw usage("--mode: unknown mode '" + name +
                "' (use " ANS_MODE_DEFAULT_NAME " or " ANS_MODE_SPEECH_NAME ")");
}

// Codes for options without a short letter. They start at 256, above any character value, so they
// cannot collide with 'd' or 'q' in the switch.
enum LongOnly {
    kMode = 256,
    kFrameMs,
    kWorkers,
    kFloat,
    kBits,
    kPartial,
    kRaw,
    kRate,
    kChannels,
    kVersion
};

// Entries with a letter share the case of the short option. getopt_long also takes unambiguous
// beginnings, so "--fr" means --frame-ms, and a new name can make a shortened form ambiguous. The
// row of nulls ends the table. A new option also needs a case in parseOptions() and, if it affects
// how a file is processed, an entry in childArguments() to reach the children of a batch.
const option kLongOptions[] = {
    {"depth", required_argument, nullptr, 'd'},
    {"mode", required_argument, nullptr, kMode},
    {"frame-ms", required_argument, nullptr, kFrameMs},
    {"workers", no_argument, nullptr, kWorkers},
    {"float", no_argument, nullptr, kFloat},
    {"bits", required_argument, nullptr, kBits},
    {"partial", no_argument, nullptr, kPartial},
    {"quiet", no_argument, nullptr, 'q'},
    {"jobs", required_argument, nullptr, 'j'},
    {"output-dir", required_argument, nullptr, 'o'},
    {"raw", required_argument, nullptr, kRaw},
    {"rate", required_argument, nullptr, kRate},
    {"channels", required_argument, nullptr, kChannels},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Sorts the names left after the options. In batch mode they are all inputs and at least one is
// needed; otherwise there must be two, and the second moves to options.output, leaving one input.
void checkPositionals(Options& options) {
    const bool batch = !options.outDir.empty();
    auto& args = options.inputs;
    if (batch) {
        if (options.raw != RawFormat::None)
            throw usage("-o/--output-dir cannot be used with --raw");
        if (args.empty()) throw usage("-o " + options.outDir + ": no input files given");
        for (const auto& input : args)
            if (input == "-")
                throw usage("-o: standard input ('-') needs raw mode, not batch mode");
        return;
    }
    if (args.size() != 2) throw usage("expected INPUT OUTPUT (or -o OUTDIR INPUT...); see --help");
    options.output = args[1];
    args.pop_back();
    const bool stdIn = args[0] == "-", stdOut = options.output == "-";
    // Without --raw, "-" is a sound file with its header (WAV out) on a pipe.
    if (options.raw == RawFormat::None) return;
    // Raw mode has no file names, so both must be "-".
    if (!stdIn || !stdOut)
        throw usage("--raw reads standard input and writes standard output: use - -");
    // 0 can stand for "not given" because the parser accepts values from 1 upwards for the rate
    // and the channels.
    if (options.rawRate == 0) throw usage("--raw needs --rate R (the sample rate in Hz)");
    if (options.rawChannels == 0) throw usage("--raw needs --channels C");
}

// A person typing "-d 30" means 30 dB of suppression, which is -30: say so
// rather than run at a depth the user did not ask for.
void checkDepth(float depthDb) {
    // Both ends of the range are allowed. The test asks whether the value is inside, so that one
    // that compares false with everything would be refused too.
    if (depthDb >= ANS_DEPTH_MIN_DB && depthDb <= ANS_DEPTH_MAX_DB) return;
    char text[160];
    std::snprintf(text, sizeof text,
                  "--depth: %g dB is out of range (%g to %g dB; the depth is negative, "
                  "e.g. -30 for 30 dB of suppression)",
                  depthDb, ANS_DEPTH_MIN_DB, ANS_DEPTH_MAX_DB);
    throw usage(text);
}

// Options that would do nothing in the chosen mode are refused, not ignored.
void checkModeOptions(const Options& options) {
    // These tests take 0 as "not given", which holds because the parsers never store it: jobs
    // start at 1 and the sample formats are nonzero constants. raw and batch are not both true
    // here, since checkPositionals() has already refused that pair.
    const bool raw = options.raw != RawFormat::None, batch = !options.outDir.empty();
    if (!raw && options.rawRate != 0)
        throw usage("--rate applies to --raw streams only; a file's header gives its rate");
    if (!raw && options.rawChannels != 0)
        throw usage("--channels applies to --raw streams only; a file's header gives its channels");
    if (raw && options.keepPartial)
        throw usage("--partial does not apply to --raw streams, which are written as they go");
    if (raw && options.outputSubtype != 0)
        throw usage(
            "--bits and --float do not apply to --raw streams; choose the sample format "
            "with --raw");
    if (!batch && options.jobs != 0)
        throw usage("-j/--jobs applies to batch mode (-o OUTDIR) only");
}

// Gives the libsndfile subtype for a --bits value. "32" means 32-bit integers and "float" 32-bit
// floating point. bitsName() must give these same words, since childArguments() hands its result
// back through --bits.
int parseBits(const char* text) {
    const std::string bits = text;
    if (bits == "16") return SF_FORMAT_PCM_16;
    if (bits == "24") return SF_FORMAT_PCM_24;
    if (bits == "32") return SF_FORMAT_PCM_32;
    if (bits == "float") return SF_FORMAT_FLOAT;
    throw usage("--bits: " + bits + " is not a sample format (16, 24, 32 or float)");
}

}  // namespace

// Fills `options` and returns what to do. On Help and Version it returns from inside the loop,
// with the inputs unset and the checks not run, so the caller must not use the options then.
Action parseOptions(int argc, char** argv, Options& options) {
    // getopt prints nothing itself; the messages come from usage() in this tool's own form.
    opterr = 0;
    optind = 0;  // glibc starts afresh, also inside a cluster a previous call left
    int code;
    // The leading colon makes getopt return ':' for a missing value, apart from '?' for an unknown
    // option. GNU getopt also moves names behind the options as it goes, so "in.wav out.wav -q"
    // works and argv is reordered.
    while ((code = getopt_long(argc, argv, ":d:qj:o:h", kLongOptions, nullptr)) != -1) {
        switch (code) {
            case 'd':
                options.depthDb = static_cast<float>(parseNumber("--depth", optarg));
                break;
            case kMode:
                options.mode = parseMode(optarg);
                break;
            case kFrameMs:
                options.frameMs = parseNumber("--frame-ms", optarg);
                // Only the lower limit is checked here: the longest block depends on the sample
                // rate, which is not known yet.
                if (options.frameMs <= 0.0)
                    throw usage(std::string("--frame-ms: ") + optarg +
                                " is out of range (the frame length must be positive)");
                break;
            case kWorkers:
                options.workers = true;
                break;
            case kFloat:
                // --float and --bits write the same field, so the later one counts: "--bits 16
                // --float" gives float.
                options.outputSubtype = SF_FORMAT_FLOAT;
                break;
            case kBits:
                options.outputSubtype = parseBits(optarg);
                break;
            case kPartial:
                options.keepPartial = true;
                break;
            case 'q':
                options.quiet = true;
                break;
            case 'j':
                // The limits 1 to 4096 make the conversion to unsigned lossless.
                options.jobs = static_cast<unsigned>(parseInteger("-j", optarg, 1, 4096));
                break;
            case 'o':
                options.outDir = optarg;
                // An empty outDir is how the rest of the program recognises that batch mode is
                // off, so an empty name would silently select another mode.
                if (options.outDir.empty()) throw usage("-o: the output directory name is empty");
                break;
            case kRaw:
                options.raw = parseRawFormat(optarg);
                break;
            case kRate:
                options.rawRate =
                    static_cast<int>(parseInteger("--rate", optarg, 1, ANS_MAX_SAMPLE_RATE));
                break;
            case kChannels:
                options.rawChannels = static_cast<int>(parseInteger("--channels", optarg, 1, 1024));
                break;
            case 'h':
                // Arguments are handled from left to right: "--help -d x" shows the help, while
                // "-d x --help" fails on the depth first.
                return Action::Help;
            case kVersion:
                return Action::Version;
            case ':':
                // A value can be missing only at the end of the line, so the option is the last
                // argument getopt consumed: for "ans-denoise -d", optind is 2 and argv[1] is "-d".
                throw usage(std::string(argv[optind - 1]) + ": missing value");
            default:
                throw usage(std::string("unknown option '") + argv[optind - 1] + "'; see --help");
        }
    }
    // optind now stands at the first name, past a "--" if there was one.
    options.inputs.assign(argv + optind, argv + argc);
    // Must come before checkModeOptions(), which relies on the refusal of -o with --raw made here.
    checkPositionals(options);
    checkDepth(options.depthDb);
    checkModeOptions(options);
    return Action::Run;
}

namespace {

// The help, with the depth range and default, the longest blocks and the
// mode names taken from the public header.
std::string makeHelpText() {
    // The mode names are macros for string literals and join the text around them at compile time,
    // while the depth range and block lengths are numbers and have to be formatted first. snprintf
    // cuts what does not fit, so longer wording needs larger buffers.
    char depth[96], frames[96];
    std::snprintf(depth, sizeof depth, "%g to %g (default %g)",
                  static_cast<double>(ANS_DEPTH_MIN_DB), static_cast<double>(ANS_DEPTH_MAX_DB),
                  static_cast<double>(ANS_DEPTH_DEFAULT_DB));
    // The line break and spaces inside this text keep the second line in the column of the
    // descriptions.
    std::snprintf(frames, sizeof frames,
                  "(%d samples at\n                      8000 Hz, %d at 16000 Hz, %d otherwise)",
                  ANS_MAX_FRAME_LEN(8000), ANS_MAX_FRAME_LEN(16000), ANS_MAX_FRAME_LEN(48000));
    // The first piece is made a std::string because + does not join two plain character pointers.
    return std::string(R"(Usage: ans-denoise [options] INPUT OUTPUT
       ans-denoise [options] -o OUTDIR INPUT...
       ans-denoise --raw s16le|f32le --rate R --channels C [options] - -

Removes stationary background noise (hum, hiss, fans) from recordings.

INPUT may be any format libsndfile reads (WAV, FLAC, Ogg, MP3, AIFF, ...), with
any number of channels and any sample rate. OUTPUT is written in the container
its extension names, with the input's sample format where it fits (else, and
for decoded MP3/Vorbis/Opus or block codecs such as ADPCM, 32-bit float, 24-
or 16-bit, with a notice). The output has the input's length and channels,
sample for sample: the engine's one-block delay is removed. It appears only
once complete and read back; on any error or Ctrl-C nothing is left.

INPUT - reads a sound file from standard input (a pipe), OUTPUT - writes a WAV
stream to standard output. With -o, an INPUT that is a folder is walked for
sound files, and the output tree under OUTDIR mirrors it.

Options:
  -d, --depth DB      suppression depth in dB, )") +
           depth +
           R"(; it is
                      negative: -30 for 30 dB of suppression
      --mode MODE     )" ANS_MODE_DEFAULT_NAME " or " ANS_MODE_SPEECH_NAME
           " (default: " ANS_MODE_DEFAULT_NAME R"(). )" ANS_MODE_SPEECH_NAME R"( keeps the
                      level and clarity of voices (calls, recordings,
                      dictation); it removes a few dB less of coloured noise
                      in long pauses and keeps babble more
      --frame-ms MS   block length in ms (default 10); rounded to whole samples
                      and capped at the longest the rate allows )" +
           frames + R"(
      --workers       process each channel on a thread of its own
      --bits B        16|24|32|float: output samples as 16-, 24- or 32-bit
                      integers or as float (default: the input's where the
                      container holds them)
      --float         the same as --bits float
      --partial       when an input cannot be read to its end (damaged or cut
                      short), keep the output of what could be read; the exit
                      status is still 1. Without it nothing is written.
  -o, --output-dir D  batch mode: write each INPUT to D under its own name
  -j, --jobs N        batch mode: files processed at once (default: one per usable CPU)
      --raw FORMAT    streaming mode: raw interleaved PCM, s16le or f32le, from
                      standard input to standard output, block by block. The
                      output keeps the engine's delay of one block (frame):
                      it starts with one block of near-silence, and at the end
                      of the input one more block is flushed. Needs --rate
                      and --channels.
      --rate R        streaming mode: sample rate in Hz
      --channels C    streaming mode: channel count
  -q, --quiet         print errors only (no progress, notices or summary)
  -h, --help          show this help
      --version       show the version

Example, live from the microphone to the speakers:
  arecord -f S16_LE -r 48000 -c 2 -t raw |
    ans-denoise --raw s16le --rate 48000 --channels 2 - - |
    aplay -f S16_LE -r 48000 -c 2 -t raw

Exit status: 0 on success, 1 when a file could not be processed, 2 for a
wrong command line, 130 when interrupted.
)";
}

}  // namespace

const char* helpText() {
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // and the caller must not free it.
    static const std::string text = makeHelpText();
    return text.c_str();
}

const char* modeName(int mode) {
    // Any value other than the speech mode gives the default name, so the result is always one
    // that parseMode() accepts.
    return mode == ANS_MODE_SPEECH ? ANS_MODE_SPEECH_NAME : ANS_MODE_DEFAULT_NAME;
}

}  // namespace denoise
