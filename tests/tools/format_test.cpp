// Sample formats, containers and channel counts in and out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;

namespace {

// One row of the table: the test writes an input from inFormat, channels and rate, and
// expectedFormat is the whole libsndfile format word, container and sample format together, that
// the output must read back as.
struct FormatCase {
    const char* name;
    int inFormat;
    int channels;
    int rate;
    const char* outName;  // its extension picks the container
    bool asFloat;
    int expectedFormat;
};

// GoogleTest prints a failing parameter through this operator; without it the struct would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
    return out << c.name;
}

// Needs no set-up of its own. The parameterized tests run as the suite Containers/Formats, so the
// plain TEST(Formats, ...) below belongs to a separate suite and the two kinds don't clash.
class Formats : public ::testing::TestWithParam<FormatCase> {};

// Even channels carry noise and a tone, odd channels are silent: silence
// stays silent only if no channel leaks into another.
TEST_P(Formats, KeepsRateLengthChannelsAndSampleFormat) {
    const FormatCase& c = GetParam();
    TempDir dir;
    // The 33 extra frames keep the length off a multiple of 10 ms: at 16000 Hz it is 8033 frames,
    // or 50 blocks of 160 and 33 over. Dropping or padding the last partial block would fail the
    // length check.
    const int64_t frames = c.rate / 2 + 33;
    Audio in{c.rate, c.channels, c.inFormat, whiteNoise(frames, c.channels, 0.01f, 3)};
    // Samples are interleaved, so channel ch of frame i is at i * channels + ch. With one channel
    // the inner loop never runs and nothing is silenced.
    for (int64_t i = 0; i < frames; ++i)
        for (int ch = 1; ch < c.channels; ch += 2) in.samples[i * c.channels + ch] = 0.0f;
    // The pitch differs by channel: 440 Hz on channel 0, 640 on 2 and 840 on 4.
    for (int ch = 0; ch < c.channels; ch += 2)
        addTone(in.samples, c.channels, ch, 440.0 + 100 * ch, c.rate, 0.3f, 0, frames);
    const std::string input =
        dir.file(std::string("in.") + (c.inFormat & SF_FORMAT_FLAC ? "flac" : "wav"));
    writeAudio(input, in);

    std::vector<std::string> args = {input, dir.file(c.outName)};
    // The option goes in front of the two paths, giving --float, input, output.
    if (c.asFloat) args.insert(args.begin(), "--float");
    const RunResult run = runTool(args);
    ASSERT_EQ(run.status, 0) << run.err;

    const Audio out = readAudio(dir.file(c.outName));
    EXPECT_EQ(out.format, c.expectedFormat);
    EXPECT_EQ(out.rate, c.rate);
    // Channel and frame counts are fatal checks because the loop below measures by them; a wrong
    // format or rate is reported and the test goes on.
    ASSERT_EQ(out.channels, c.channels);
    ASSERT_EQ(out.frames(), frames);
    // The silent channels are measured over the whole length, the sounding ones over the second
    // half only, so the tool's start doesn't count. A 16-bit channel stuck at a single step,
    // 1/32768, is near -90 dB and would already fail the -120 dB limit. The -50 dB limit only asks
    // that the tone survives, not that it keeps its level.
    for (int ch = 0; ch < c.channels; ++ch) {
        if (ch % 2 == 1)
            EXPECT_LT(levelDb(out, ch, 0, frames), -120.0)
                << "channel " << ch << " picked up sound";
        else
            EXPECT_GT(levelDb(out, ch, frames / 2, frames), -50.0)
                << "channel " << ch << " went silent";
    }
}

// Without --float the sample format carries over while the extension sets the container: 24-bit
// FLAC into out.wav gives 24-bit WAV. The names become test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Containers, Formats,
    ::testing::Values(FormatCase{"Wav16Mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 16000, "out.wav",
                                 false, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      FormatCase{"WavFloatStereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                                 "out.wav", false, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                      FormatCase{"Flac16SixChannels", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 6, 48000,
                                 "out.flac", false, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                      FormatCase{"Flac24StereoToWav", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 32000,
                                 "out.wav", false, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                      FormatCase{"Wav16ToFlac", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000,
                                 "out.flac", false, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                      FormatCase{"Wav16ToFloat", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000,
                                 "out.wav", true, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                      FormatCase{"WavFloatToAiff", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050,
                                 "out.aiff", false, SF_FORMAT_AIFF | SF_FORMAT_FLOAT}),
    [](const auto& info) { return std::string(info.param.name); });

// Float samples beyond full scale, written to a format without float
// samples, are clipped at full scale, never wrapped around.
TEST(Formats, IntegerOutputClipsInsteadOfWrapping) {
    TempDir dir;
    const int rate = 16000, frames = 8000;
    Audio in{rate, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::vector<float>(frames, 0.0f)};
    // A 200 Hz tone at 16000 Hz has 80 samples per period and peaks at 1.8, well past full scale.
    addTone(in.samples, 1, 0, 200.0, rate, 1.8f, 0, frames);
    writeAudio(dir.file("loud.wav"), in);

    // -3 is the mildest depth the tool takes, so the tone is still over full scale when it is
    // written.
    const RunResult run = runTool({"-d", "-3", dir.file("loud.wav"), dir.file("out.flac")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("writing Signed 24 bit PCM"));
    const Audio out = readAudio(dir.file("out.flac"));
    ASSERT_EQ(out.frames(), frames);
    int clipped = 0;
    for (int64_t i = 0; i < frames; ++i) {
        // Samples near full scale are left out, since their result says little. Even 3 dB down,
        // 1.2 is about 0.85 and passes the 0.5 limit, while a wrapped 1.2 would come out as 1.2 -
        // 2 = -0.8.
        if (in.at(i, 0) > 1.2f) {
            EXPECT_GT(out.at(i, 0), 0.5f) << "wrapped at " << i;
            clipped += out.at(i, 0) >= 0.9999f;
        }
        if (in.at(i, 0) < -1.2f) {
            EXPECT_LT(out.at(i, 0), -0.5f) << "wrapped at " << i;
        }
    }
    // Keeps the test from passing on a signal that was merely turned down: about 21 samples of
    // each 80-sample period exceed 1.2, some 2100 in all, so 100 is a low bar.
    EXPECT_GT(clipped, 100);
}

}  // namespace

namespace {

// bits is passed to the tool as text, which lets "float" be a row like the numbers.
struct BitsCase {
    const char* bits;
    const char* outName;
    int expectedFormat;  // 0: refused
    double step;         // the integer format's step, 0 for float
};

class Bits : public ::testing::TestWithParam<BitsCase> {};

// --bits writes the sample format asked for, whatever the input's, rounded
// to the nearest step of the same samples --float writes; a container
// without that format is an error that writes nothing.
TEST_P(Bits, WritesTheSampleFormatAskedFor) {
    const BitsCase& c = GetParam();
    TempDir dir;
    Audio in{16000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, whiteNoise(8000, 2, 0.05f, 3)};
    addTone(in.samples, 2, 0, 700.0, 16000, 0.4f, 0, 8000);
    writeAudio(dir.file("in.wav"), in);
    // The reference for the comparison: the same input without integer rounding. It works only
    // because two runs on one input give the same samples.
    ASSERT_EQ(runTool({"-q", "--float", dir.file("in.wav"), dir.file("float.wav")}).status, 0);

    const RunResult run =
        runTool({"-q", "--bits", c.bits, dir.file("in.wav"), dir.file(c.outName)});
    // A refused row ends here, as there is no output to read.
    if (c.expectedFormat == 0) {
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr(std::string("(--bits ") + c.bits + ")"));
        EXPECT_FALSE(exists(dir.file(c.outName)));
        return;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const Audio out = readAudio(dir.file(c.outName));
    EXPECT_EQ(out.format, c.expectedFormat) << std::hex << out.format;
    const Audio exact = readAudio(dir.file("float.wav"));
    ASSERT_EQ(out.samples.size(), exact.samples.size());
    for (size_t i = 0; i < out.samples.size(); ++i) {
        // At 16 bits, 0.10001 is 3277.13 steps and must come out as 3277 / 32768. Truncating
        // 3277.6 to 3277 would miss by 0.6 of a step, or a whole step from the expected 3278, far
        // beyond the tolerance of a thousandth. The fatal check stops at the first bad sample
        // instead of reporting thousands.
        const double expected =
            c.step == 0.0 ? exact.samples[i] : std::nearbyint(exact.samples[i] / c.step) * c.step;
        // 32-bit integers hold float samples to within a few 2^-31 steps.
        ASSERT_NEAR(out.samples[i], expected, c.step == 0.0 ? 1e-8 : c.step * 1e-3)
            << "sample " << i;
    }
}

// The 32-bit WAV row has step 0 although it is an integer format, so it is compared directly with
// the float samples. The last two rows are the refusals.
INSTANTIATE_TEST_SUITE_P(
    Formats, Bits,
    ::testing::Values(BitsCase{"16", "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32768},
                      BitsCase{"24", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0 / 8388608},
                      BitsCase{"32", "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 0.0},
                      BitsCase{"float", "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0},
                      BitsCase{"32", "out.flac", 0, 0.0}, BitsCase{"24", "out.ogg", 0, 0.0}),
    [](const auto& info) {
        // Test names may not contain a dot. Replacing the character at index 3 works because each
        // outName starts with "out.", so "16" and "out.wav" give 16_out_wav.
        return std::string(info.param.bits) + "_" +
               std::string(info.param.outName).replace(3, 1, "_");
    });

}  // namespace
