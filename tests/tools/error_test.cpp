// Every refusal: one line naming the culprit, the right exit status, and no
// output (nor temporary file) left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Runs the command-line tool on requests it must refuse and checks how it does so. Each row of the
// table supplies arguments, an exit status and a piece of the expected message. The single
// parameterized test fills a fresh directory, lists it, swaps the directory into the arguments,
// runs the tool and then compares status, message and directory with what it expected. Because the
// listing is taken after the files are laid out and before the run, whatever the tool adds or
// removes in the listing shows as a difference.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@/" stands for the test directory
    int status;
    const char* message;
};

// Googletest prints the parameter of a failing test through this operator; without it the report
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
    return out << c.name;
}

// in.wav (audio), text.txt, keep.wav (an earlier output), folder.wav/ and
// sub/in.wav.
void populate(const TempDir& dir) {
    // Real audio, 0.2 s at 16 kHz, so that a row using it as input is refused for the reason it
    // names and not for a bad input.
    writeAudio(dir.file("in.wav"),
               Audio{16000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, whiteNoise(3200, 1, 0.1f, 1)});
    writeFile(dir.file("text.txt"), "hello, not audio\n");
    // The content is plain text on purpose: the test compares it byte for byte at the end, so an
    // output opened too early, which would truncate or replace it, is noticed.
    writeFile(dir.file("keep.wav"), "earlier output");
    // A directory with a known sound extension, so the OutputIsDirectory row is refused for being
    // a directory and not for an unknown output format.
    mkdir(dir.file("folder.wav").c_str(), 0777);
    mkdir(dir.file("sub").c_str(), 0777);
    // Shares its base name with the first input, which is what BatchNameClash needs: both would
    // become in.wav in the one output folder.
    writeAudio(dir.file("sub/in.wav"), readAudio(dir.file("in.wav")));
}

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, ExplainInOneLineAndLeaveNothingBehind) {
    const ErrorCase& c = GetParam();
    TempDir dir;
    populate(dir);
    // Must come after populate(), or the prepared files themselves would count as left behind.
    const std::vector<std::string> before = listDir(dir.path());
    std::vector<std::string> args = c.args;
    // Only a leading "@/" is replaced: "@/sub/../in.wav" becomes the directory's path plus
    // "sub/../in.wav", still unnormalized, while "-", "--depth=" and option values pass through as
    // written. The loop works on a copy because the parameter is const.
    for (auto& arg : args)
        if (arg.rfind("@/", 0) == 0) arg = dir.file(arg.substr(2));

    const RunResult run = runTool(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(run.err, StartsWith("ans-denoise: "));
    EXPECT_THAT(run.err, HasSubstr(c.message));
    // One line for the error, and the tally where a batch got to run.
    std::string err = run.err;
    // The tally is cut off only if it ends the output and matches exactly, with one failure and
    // nothing written or skipped. Any other tally stays in the text and makes the line count below
    // fail. The strict size comparison keeps output that is nothing but a tally from being reduced
    // to an empty string.
    const std::string tally = "ans-denoise: written 0, skipped 0, failed 1\n";
    if (err.size() > tally.size() &&
        err.compare(err.size() - tally.size(), tally.size(), tally) == 0)
        err.resize(err.size() - tally.size());
    // Counts line ends, so a message without its final newline fails just as a two-line message
    // does.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(listDir(dir.path()), before);
    EXPECT_EQ(readFile(dir.file("keep.wav")), "earlier output");
}

// Status 2 is expected for wrong options, values or usage, for an unknown output extension, and
// for an output that would land on an input or on another output. Status 1 is expected for inputs
// that cannot be opened or read, for output places that cannot be used, and for --float into FLAC.
// A new row needs a message specific enough that another refusal could not satisfy it.
const std::vector<ErrorCase> kCases = {
    {"MissingInput", {"@/missing.wav", "@/out.wav"}, 1, "missing.wav: cannot open: No such file"},
    {"InputIsDirectory",
     {"@/sub", "@/out.wav"},
     1,
     "sub: is a folder, not an audio file; to denoise the sound files in it and below it, give an "
     "output folder: ans-denoise -o OUTDIR"},
    {"InputNotAudio", {"@/text.txt", "@/keep.wav"}, 1, "text.txt: cannot read audio"},
    {"UnknownOutputExtension", {"@/in.wav", "@/out.xyz"}, 2, "out.xyz: unknown output format"},
    {"OutputDirectoryMissing",
     {"@/in.wav", "@/no/out.wav"},
     1,
     "no/out.wav: cannot write: No such"},
    {"OutputIsDirectory", {"@/in.wav", "@/folder.wav"}, 1, "folder.wav: is a directory"},
    {"FloatIntoFlac", {"--float", "@/in.wav", "@/out.flac"}, 1, "cannot hold 32-bit float"},
    {"InputIsOutput", {"@/in.wav", "@/in.wav"}, 2, "in.wav: is the input file itself"},
    {"InputIsOutputSpeltOtherwise", {"@/in.wav", "@/sub/../in.wav"}, 2, "is the input file itself"},
    {"DepthNotNumber",
     {"-d", "loud", "@/in.wav", "@/out.wav"},
     2,
     "--depth: 'loud' is not a number"},
    {"DepthEmpty", {"--depth=", "@/in.wav", "@/out.wav"}, 2, "--depth: '' is not a number"},
    {"DepthMissing", {"@/in.wav", "@/out.wav", "--depth"}, 2, "--depth: missing value"},
    {"DepthPositive",
     {"-d", "30", "@/in.wav", "@/out.wav"},
     2,
     "--depth: 30 dB is out of range (-90 to -3 dB; the depth is negative, e.g. -30"},
    {"DepthTooDeep", {"-d", "-90.5", "@/in.wav", "@/out.wav"}, 2, "-90.5 dB is out of range"},
    {"DepthTooShallow", {"--depth=-2", "-o", "@/o", "@/in.wav"}, 2, "-2 dB is out of range"},
    {"DepthInRawMode",
     {"-d", "0", "--raw", "s16le", "--rate", "8000", "--channels", "1", "-", "-"},
     2,
     "0 dB is out of range"},
    {"ModeUnknown",
     {"--mode", "loud", "@/in.wav", "@/out.wav"},
     2,
     "--mode: unknown mode 'loud' (use default or speech)"},
    {"DepthNan", {"-d", "nan", "@/in.wav", "@/out.wav"}, 2, "--depth: 'nan' is not a number"},
    {"RateInFileMode",
     {"--rate", "48000", "@/in.wav", "@/out.wav"},
     2,
     "--rate applies to --raw streams only"},
    {"ChannelsInBatchMode",
     {"--channels", "2", "-o", "@/o", "@/in.wav"},
     2,
     "--channels applies to --raw streams only"},
    {"FloatInRawMode",
     {"--float", "--raw", "s16le", "--rate", "8000", "--channels", "1", "-", "-"},
     2,
     "--bits and --float do not apply to --raw streams"},
    {"JobsInFileMode", {"-j", "2", "@/in.wav", "@/out.wav"}, 2, "-j/--jobs applies to batch mode"},
    {"FrameZero", {"--frame-ms", "0", "@/in.wav", "@/out.wav"}, 2, "--frame-ms: 0 is out of range"},
    {"FrameNegative",
     {"--frame-ms", "-4", "@/in.wav", "@/out.wav"},
     2,
     "--frame-ms: -4 is out of range"},
    {"FrameNotNumber", {"--frame-ms", "ten", "@/in.wav", "@/out.wav"}, 2, "'ten' is not a number"},
    {"RawWithoutRate", {"--raw", "s16le", "--channels", "1", "-", "-"}, 2, "--raw needs --rate"},
    {"RawWithoutChannels",
     {"--raw", "s16le", "--rate", "8000", "-", "-"},
     2,
     "--raw needs --channels"},
    {"RawUnknownFormat",
     {"--raw", "u8", "--rate", "8000", "--channels", "1", "-", "-"},
     2,
     "--raw: unknown sample format 'u8'"},
    {"RawRateZero",
     {"--raw", "s16le", "--rate", "0", "--channels", "1", "-", "-"},
     2,
     "--rate: 0 is out of range"},
    {"RawChannelsNotNumber",
     {"--raw", "s16le", "--rate", "8000", "--channels", "two", "-", "-"},
     2,
     "--channels: 'two' is not a whole number"},
    {"RawWithFiles",
     {"--raw", "s16le", "--rate", "8000", "--channels", "1", "@/in.wav", "@/o.wav"},
     2,
     "use - -"},
    {"StdinNotSound", {"-", "@/out.wav"}, 1, "standard input: cannot read audio"},
    {"StreamOf32Bits", {"--bits", "32", "@/in.wav", "-"}, 2, "carries 16, 24-bit or float"},
    {"UnknownOption", {"--loud", "@/in.wav", "@/out.wav"}, 2, "unknown option '--loud'"},
    {"OneFileOnly", {"@/in.wav"}, 2, "expected INPUT OUTPUT"},
    {"JobsZero", {"-j", "0", "-o", "@/o", "@/in.wav"}, 2, "-j: 0 is out of range"},
    {"BatchNameClash", {"-o", "@/o", "@/in.wav", "@/sub/in.wav"}, 2, "would both be written to"},
    {"BatchDirIsFile",
     {"-o", "@/text.txt", "@/in.wav"},
     1,
     "text.txt: exists and is not a directory"},
    {"BatchOntoInputs", {"-o", "@/", "@/in.wav"}, 2, "is the input file itself"},
};

// The row's name becomes the end of the test's name, as in
// Cases/Errors.ExplainInOneLineAndLeaveNothingBehind/DepthNan, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Errors, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
