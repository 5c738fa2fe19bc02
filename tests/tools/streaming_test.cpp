// Raw streaming mode: the same samples as file mode, one block later, and
// sane handling of a stream that stops anywhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "audio_fixture.h"
#include "tool_runner.h"

using namespace testing_tools;
using ::testing::HasSubstr;

namespace {

// A stereo signal whose samples are exact in 16 bits.
std::vector<float> sixteenBitSignal(int64_t frames, int rate) {
    // The stream and the file are compared sample for sample, so both must start from the same
    // values. Rounding to multiples of 1/32768 ensures that: 0.1 becomes 3277/32768, which
    // survives the trip to int16_t and back unchanged.
    std::vector<float> samples = whiteNoise(frames, 2, 0.03f, 5);
    addTone(samples, 2, 0, 300.0, rate, 0.2f, frames / 3, frames);
    for (float& s : samples) s = std::nearbyint(s * 32768.0f) / 32768.0f;
    return samples;
}

std::string rawBytes(const std::vector<float>& samples, bool s16) {
    std::string bytes;
    for (float s : samples) {
        if (s16) {
            const auto v = static_cast<int16_t>(std::lrint(s * 32768.0f));
            // Low byte first, whatever the host's byte order: -2 is 0xfffe and goes out as fe, ff.
            bytes.push_back(static_cast<char>(v & 0xff));
            bytes.push_back(static_cast<char>((v >> 8) & 0xff));
        } else {
            char b[4];
            std::memcpy(b, &s, 4);  // the test hosts are little-endian
            bytes.append(b, 4);
        }
    }
    return bytes;
}

// Inverse of rawBytes, with the same 32768 scale, so a 16-bit sample comes back as exactly the
// float it was made from. The division drops the bytes of an incomplete last sample.
std::vector<float> fromRaw(const std::string& bytes, bool s16) {
    std::vector<float> samples(bytes.size() / (s16 ? 2 : 4));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (s16) {
            int16_t v;
            // Copied rather than cast, because the string's bytes carry no promise of int16_t
            // alignment.
            std::memcpy(&v, bytes.data() + 2 * i, 2);
            samples[i] = v / 32768.0f;
        } else {
            std::memcpy(&samples[i], bytes.data() + 4 * i, 4);
        }
    }
    return samples;
}

// The fields depend on each other: block must equal rate * frameMs / 1000, as in 48000 * 10 / 1000
// = 480, and subtype must be the sound-file equivalent of raw, since the file run and the stream
// run are compared exactly.
struct RawCase {
    const char* raw;
    int subtype;
    int rate;
    const char* frameMs;
    int block;  // frames per block at that rate
};

// Lets GoogleTest name the case in a failure message instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const RawCase& c) {
    return out << c.raw << " at " << c.rate << " Hz";
}

class RawStream : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawStream, EqualsFileModeOneBlockLater) {
    const RawCase& c = GetParam();
    const bool s16 = c.subtype == SF_FORMAT_PCM_16;
    // The odd 71 frames make the last block a partial one: at 48000 Hz, 24071 frames are 50 blocks
    // of 480 and 71 left over.
    const int64_t frames = c.rate / 2 + 71;
    TempDir dir;
    const Audio in{c.rate, 2, SF_FORMAT_WAV | c.subtype, sixteenBitSignal(frames, c.rate)};
    writeAudio(dir.file("in.wav"), in);
    const RunResult file =
        runTool({"--frame-ms", c.frameMs, dir.file("in.wav"), dir.file("out.wav")});
    ASSERT_EQ(file.status, 0) << file.err;
    const Audio fromFile = readAudio(dir.file("out.wav"));

    // The stream has no header, so rate, channels and sample format all have to be given as
    // options.
    const RunResult stream = runTool({"--raw", c.raw, "--rate", std::to_string(c.rate),
                                      "--channels", "2", "--frame-ms", c.frameMs, "-", "-"},
                                     rawBytes(in.samples, s16));
    ASSERT_EQ(stream.status, 0) << stream.err;
    const std::vector<float> streamed = fromRaw(stream.out, s16);
    // Rounds up to whole blocks, then adds the flush: 24071 frames at 480 per block fill 51
    // blocks, and 52 come out.
    const int64_t blocks = (frames + c.block - 1) / c.block + 1;  // plus the flushed one
    ASSERT_EQ(static_cast<int64_t>(streamed.size()), blocks * c.block * 2);
    // Skips the first block, which is the stream's delay, and takes as many frames as went in.
    // What remains is padding, 409 frames in the 48000 Hz case. Offsets are doubled because the
    // samples are interleaved stereo.
    const std::vector<float> aligned(streamed.begin() + c.block * 2,
                                     streamed.begin() + (c.block + frames) * 2);
    EXPECT_EQ(aligned, fromFile.samples);
}

INSTANTIATE_TEST_SUITE_P(Formats, RawStream,
                         ::testing::Values(RawCase{"s16le", SF_FORMAT_PCM_16, 48000, "10", 480},
                                           RawCase{"f32le", SF_FORMAT_FLOAT, 16000, "5", 80}));

// A stream cut after a given number of bytes. The cut may fall between blocks, between frames or
// inside a sample.
struct TruncatedCase {
    const char* raw;
    int channels;
    size_t bytes;
    int64_t expectedFrames;  // whole blocks out, the flushed one included
    const char* warning;     // expected once, or "" for none
};

std::ostream& operator<<(std::ostream& out, const TruncatedCase& c) {
    return out << c.bytes << " bytes of " << c.raw << " x" << c.channels;
}

class RawStreamEnd : public ::testing::TestWithParam<TruncatedCase> {};

TEST_P(RawStreamEnd, PadsThePartialBlockAndWarnsOnce) {
    const TruncatedCase& c = GetParam();
    // The bytes are always floats, even for an s16le case, because only the output's length and
    // the warnings are checked. The source is 1000 * 2 * 4 = 8000 bytes, the upper limit for
    // c.bytes.
    const std::string bytes = rawBytes(whiteNoise(1000, 2, 0.1f, 9), false).substr(0, c.bytes);
    const RunResult run = runTool(
        {"--raw", c.raw, "--rate", "8000", "--channels", std::to_string(c.channels), "-", "-"},
        bytes);
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t sampleBytes = std::string(c.raw) == "s16le" ? 2 : 4;
    EXPECT_EQ(run.out.size(), static_cast<size_t>(c.expectedFrames) * c.channels * sampleBytes);
    if (*c.warning) {
        EXPECT_THAT(run.err, HasSubstr(c.warning));
        // The first and the last match are at the same place only if the word does not appear a
        // second time.
        EXPECT_EQ(run.err.find("warning"), run.err.rfind("warning")) << "warned twice:\n"
                                                                     << run.err;
    } else {
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }
}

// Blocks here are 80 frames. The 320 bytes of the first case are 160 mono frames, so two blocks
// plus the flushed one give 240. 100 frames also need two blocks, the second one padded. A single
// byte still produces a padded block and the flush, 160 frames, while an empty stream produces
// nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Ends, RawStreamEnd,
    ::testing::Values(TruncatedCase{"s16le", 1, 2 * 160, 240, ""},  // two whole blocks
                      TruncatedCase{"s16le", 1, 2 * 100 + 1, 240, "1 trailing bytes"},
                      TruncatedCase{"f32le", 2, 8 * 90 + 6, 240, "6 trailing bytes"},
                      TruncatedCase{"f32le", 2, 8 * 100, 240, "middle of a block"},
                      TruncatedCase{"s16le", 1, 1, 160, "1 trailing bytes"},  // not one sample
                      TruncatedCase{"s16le", 1, 0, 0, ""}));

}  // namespace

namespace {

// Without --raw, "-" is a sound file with its header on a pipe: the same
// samples as file mode, aligned, in the input's sample format or the one
// --bits names, and a WAV stream on standard output.
struct PipeCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool stdIn, stdOut;
    const char* bits;  // "" for the input's
    int subtype;       // of the output
};

class WavPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(WavPipe, EqualsFileMode) {
    const PipeCase& c = GetParam();
    const int rate = 16000;
    TempDir dir;
    // 77 frames more than a second, so the length is no multiple of 10 ms.
    writeAudio(dir.file("in.wav"),
               Audio{rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sixteenBitSignal(rate + 77, rate)});
    std::vector<std::string> bits;
    // Left empty when the case names no format, so that no --bits option is passed and the tool's
    // own choice is tested.
    if (*c.bits) bits = {"--bits", c.bits};
    std::vector<std::string> fileArgs = bits, pipeArgs = bits;
    fileArgs.insert(fileArgs.end(), {"-q", dir.file("in.wav"), dir.file("file.wav")});
    pipeArgs.insert(pipeArgs.end(), {"-q", c.stdIn ? "-" : dir.file("in.wav"),
                                     c.stdOut ? "-" : dir.file("pipe.wav")});
    ASSERT_EQ(runTool(fileArgs).status, 0);
    // The empty string for file input makes runTool close standard input at once.
    const RunResult run = runTool(pipeArgs, c.stdIn ? readFile(dir.file("in.wav")) : "");
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.stdOut) {
        // 44 bytes is the size of the plainest WAV header, so more than that means audio followed.
        ASSERT_GT(run.out.size(), 44u);
        EXPECT_EQ(run.out.compare(0, 4, "RIFF"), 0);
        // A pipe cannot be rewound to fill in the length afterwards, so the RIFF size field holds
        // its maximum as a placeholder.
        EXPECT_EQ(run.out.compare(4, 4, "\xff\xff\xff\xff"), 0) << "streaming length";
        // Saved under the name the tool would have written itself, so the checks below serve both
        // kinds of output.
        writeFile(dir.file("pipe.wav"), run.out);
    }
    const Audio piped = readAudio(dir.file("pipe.wav"));
    const Audio expected = readAudio(dir.file("file.wav"));
    EXPECT_EQ(piped.format & SF_FORMAT_SUBMASK, c.subtype);
    EXPECT_EQ(piped.channels, 2);
    // Exact equality is fair for 24-bit and float output too, because the reference run was given
    // the same --bits.
    EXPECT_EQ(piped.samples, expected.samples);
}

INSTANTIATE_TEST_SUITE_P(Pipes, WavPipe,
                         ::testing::Values(PipeCase{"Both", true, true, "", SF_FORMAT_PCM_16},
                                           PipeCase{"In", true, false, "", SF_FORMAT_PCM_16},
                                           PipeCase{"Out24", false, true, "24", SF_FORMAT_PCM_24},
                                           PipeCase{"OutFloat", false, true, "float",
                                                    SF_FORMAT_FLOAT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
