// Which container and sample format an output gets, the same in single-file
// and batch mode, and how integer samples are rounded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <ostream>
#include <stdexcept>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Checks the sample values and the file formats the tool writes. The rounding test runs the tool
// twice on one input, to float and to integers, and derives the expected integers from the float
// run. The format test writes an input in a given codec, converts it in single-file mode, then
// repeats the conversion in batch mode and compares the two formats. A last test feeds an input
// without samples to each of several output types. Float and integer results are read back by
// different routes, because a float reading would hide the exact integer steps.
constexpr int kRate = 16000;

// Reads samples as libsndfile's 32-bit integers, in which narrower samples fill the top bits: a
// 16-bit sample of 2 arrives as 131072. Unsigned 8-bit data arrives signed, with its midpoint at
// 0. Channels stay interleaved.
std::vector<int32_t> readInts(const std::string& path) {
    // libsndfile wants the format field to be zero when a file is opened for reading, hence the
    // cleared struct.
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // A failed open leaves no handle to ask, so the null argument fetches the error of that open.
    if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    std::vector<int32_t> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_int(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

struct RoundingCase {
    const char* name;
    int format;
    const char* outName;
    int bits;
};

std::ostream& operator<<(std::ostream& out, const RoundingCase& c) {
    return out << c.name;
}

class Rounding : public ::testing::TestWithParam<RoundingCase> {};

// The integer output is the float output rounded to nearest (ties to even)
// and clipped, for every width: no half-step offset.
TEST_P(Rounding, IntegerOutputIsTheFloatOutputRoundedToNearest) {
    const RoundingCase& c = GetParam();
    TempDir dir;
    Audio in{kRate, 1, c.format, whiteNoise(kRate / 2, 1, 0.3f, 21)};
    addTone(in.samples, 1, 0, 220.0, kRate, 0.8f, 0, kRate / 2);
    const std::string input =
        dir.file(std::string("in.") + (c.format & SF_FORMAT_FLAC ? "flac" : "wav"));
    writeAudio(input, in);
    // Both runs share input and depth, so their outputs should differ only in how the samples are
    // stored. That makes the float file the reference for the integer one.
    const RunResult asFloat = runTool({"--float", "-d", "-6", input, dir.file("float.wav")});
    const RunResult asInt = runTool({"-d", "-6", input, dir.file(c.outName)});
    ASSERT_EQ(asFloat.status, 0) << asFloat.err;
    ASSERT_EQ(asInt.status, 0) << asInt.err;
    // Compares the sample format alone, without the container. Had the tool picked another width,
    // the scaling by c.bits below would be meaningless, so the test stops here.
    ASSERT_EQ(readAudio(dir.file(c.outName)).format & SF_FORMAT_SUBMASK,
              c.format & SF_FORMAT_SUBMASK);

    const std::vector<float> exact = readAudio(dir.file("float.wav")).samples;
    const std::vector<int32_t> got = readInts(dir.file(c.outName));
    ASSERT_EQ(got.size(), exact.size());
    // Full scale for the width, 32768 for 16 bits. The multiplication below is done in double,
    // which holds even the 24-bit products exactly.
    const double full = std::ldexp(1.0, c.bits - 1);
    int mismatches = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // Rounds first and clips afterwards. With 16 bits, 2.5 / 32768 gives 2, as nearbyint takes
        // ties to the even neighbour in the default rounding mode, and 1.2 gives 39322, clipped to
        // 32767. The range is lopsided: -32768 is allowed, +32768 is not.
        const double expected =
            std::fmin(full - 1, std::fmax(-full, std::nearbyint(exact[i] * full)));
        // The division undoes the shift into the top bits, by 65536 for 16 bits. It is done in
        // floating point, so stray low bits would leave a fraction and count as a mismatch. Every
        // mismatch is counted, but only the first three are reported one by one.
        if (got[i] / std::ldexp(1.0, 32 - c.bits) != expected && ++mismatches <= 3)
            ADD_FAILURE() << "sample " << i << ": " << exact[i] << " gave " << got[i];
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, Rounding,
    ::testing::Values(RoundingCase{"WavUnsigned8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "out.wav", 8},
                      RoundingCase{"FlacSigned8", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, "out.flac", 8},
                      RoundingCase{"Wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.wav", 16},
                      RoundingCase{"Wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.wav", 24},
                      RoundingCase{"Flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "out.flac", 24}),
    [](const auto& info) { return std::string(info.param.name); });

// The input is written as inFormat under inName; outName's extension asks for the container, and
// expected covers container and sample format together.
struct RuleCase {
    const char* name;
    int inFormat;
    const char* inName;
    const char* outName;
    int expected;        // the output's format
    const char* notice;  // part of the notice, "" for none
};

std::ostream& operator<<(std::ostream& out, const RuleCase& c) {
    return out << c.name;
}

class FormatRule : public ::testing::TestWithParam<RuleCase> {};

// Single-file and batch mode choose the same format, and the output keeps
// the length of the input as decoded.
TEST_P(FormatRule, SameInBothModesAndLengthKept) {
    const RuleCase& c = GetParam();
    TempDir dir;
    // The 8011 frames are deliberately no round number, so a codec that works in whole blocks
    // cannot fit them exactly. One channel and 16 kHz suit all the codecs in the table: GSM 6.10
    // is mono, and Opus accepts only certain rates.
    Audio in{kRate, 1, c.inFormat, whiteNoise(kRate / 2 + 11, 1, 0.1f, 23)};
    addTone(in.samples, 1, 0, 300.0, kRate, 0.3f, 0, kRate / 2 + 11);
    writeAudio(dir.file(c.inName), in);
    // The length is taken from the decoded file and not from the 8011 frames generated, because a
    // block codec may already have padded the input when it was written.
    const int64_t frames = readAudio(dir.file(c.inName)).frames();

    const RunResult single = runTool({dir.file(c.inName), dir.file(c.outName)});
    ASSERT_EQ(single.status, 0) << single.err;
    const Audio out = readAudio(dir.file(c.outName));
    EXPECT_EQ(out.format, c.expected) << std::hex << out.format;
    EXPECT_EQ(out.frames(), frames);
    // An empty notice means that the tool must not announce a change of format at all, so the test
    // then looks for the words such an announcement would contain.
    if (*c.notice)
        EXPECT_THAT(single.err, HasSubstr(c.notice));
    else
        EXPECT_THAT(single.err, Not(HasSubstr("; writing ")));

    // Batch mode writes under the input's name: the input, named as the
    // output was, gets the same format.
    mkdir(dir.file("b").c_str(), 0777);
    const std::string renamed = dir.file("b/") + c.outName;
    // Only the name changes, not the bytes: for Mp3ToWav, b/out.wav holds MP3 data. The row passes
    // only if the input is recognized by its content while the output's format follows from its
    // name.
    writeFile(renamed, readFile(dir.file(c.inName)));
    // The output folder does not exist yet, so batch mode has to create it.
    const RunResult batch = runTool({"-o", dir.file("out"), renamed});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(readAudio(dir.file("out/") + c.outName).format, out.format);
}

// Lossy inputs that change container become float, or 24-bit in FLAC, which has no float. GSM and
// the ADPCM codecs give way to float even within WAV, since whole blocks would alter the length;
// u-law, with one byte per sample, is kept.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FormatRule,
    ::testing::Values(
        RuleCase{"Mp3ToWav", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "in.mp3", "out.wav",
                 SF_FORMAT_WAV | SF_FORMAT_FLOAT, "MPEG Layer III is not re-encoded into WAV"},
        RuleCase{"Mp3ToMp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "in.mp3", "out.mp3",
                 SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, ""},
        RuleCase{"WavToMp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", "out.mp3",
                 SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "writing MPEG Layer III"},
        RuleCase{"WavToAifc", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", "out.aifc",
                 SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ""},
        RuleCase{"VorbisToFlac", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "in.ogg", "out.flac",
                 SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "Vorbis is not re-encoded into FLAC"},
        RuleCase{"OpusToOgg", SF_FORMAT_OGG | SF_FORMAT_OPUS, "in.opus", "out.ogg",
                 SF_FORMAT_OGG | SF_FORMAT_OPUS, ""},
        RuleCase{"WavToOpus", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", "out.opus",
                 SF_FORMAT_OGG | SF_FORMAT_OPUS, "out.opus: writing Opus, a lossy codec"},
        RuleCase{"GsmToWav", SF_FORMAT_WAV | SF_FORMAT_GSM610, "in.wav", "out.wav",
                 SF_FORMAT_WAV | SF_FORMAT_FLOAT, "GSM 6.10 fills whole blocks"},
        RuleCase{"ImaAdpcmToWav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, "in.wav", "out.wav",
                 SF_FORMAT_WAV | SF_FORMAT_FLOAT, "IMA ADPCM fills whole blocks"},
        RuleCase{"MsAdpcmToAiff", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, "in.wav", "out.aiff",
                 SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "Microsoft ADPCM fills whole blocks"},
        RuleCase{"UlawKept", SF_FORMAT_WAV | SF_FORMAT_ULAW, "in.wav", "out.wav",
                 SF_FORMAT_WAV | SF_FORMAT_ULAW, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An input without audio: a valid empty file where the format has one, a
// clear error and nothing left where it has none.
TEST(FormatRule, EmptyInput) {
    struct Case {
        const char* outName;
        bool writable;
    };
    for (const Case c :
         {Case{"out.wav", true}, Case{"out.aiff", true}, Case{"out.ogg", true},
          Case{"out.flac", false}, Case{"out.opus", false}, Case{"out.mp3", false}}) {
        SCOPED_TRACE(c.outName);
        TempDir dir;
        // No samples but two channels: the input is a valid file whose header still carries a
        // channel count, which a writable output must preserve.
        writeAudio(dir.file("in.wav"), Audio{kRate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {}});
        const RunResult run = runTool({dir.file("in.wav"), dir.file(c.outName)});
        if (c.writable) {
            ASSERT_EQ(run.status, 0) << run.err;
            const Audio out = readAudio(dir.file(c.outName));
            EXPECT_EQ(out.frames(), 0);
            EXPECT_EQ(out.channels, 2);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_THAT(run.err, HasSubstr("cannot write an empty file of this format"));
            // The failure may only show once the output is being written, so the listing also
            // proves that no partial or temporary file stayed behind.
            EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"in.wav"});
        }
    }
}

}  // namespace
