/*
 * Makes the temporary folders, sound files and test signals that the tool tests feed in, and reads
 * the results back. Signals are built in a vector of interleaved floats: whiteNoise creates one,
 * and addTone and addVoice add to it in place. That vector becomes the samples of an Audio, which
 * writeAudio stores and readAudio returns through libsndfile.
 */
#include "audio_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "test_random.h"

namespace testing_tools {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ans-denoise-test-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern then holds
    // the real name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code, remove_all reports a failed removal instead of throwing; an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeAudio(const std::string& path, const Audio& audio) {
    writeTaggedAudio(path, audio, "", "");
}

void writeTaggedAudio(const std::string& path, const Audio& audio, const std::string& title,
                      const std::string& comment) {
    SF_INFO info = {};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = audio.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    // With clipping on, libsndfile scales by 2^(bits-1) both ways, so
    // integer samples survive the round trip through float exactly.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The tags are set before the samples because FLAC stores its metadata ahead of the audio.
    if (!title.empty()) sf_set_string(file, SF_STR_TITLE, title.c_str());
    if (!comment.empty()) sf_set_string(file, SF_STR_COMMENT, comment.c_str());
    sf_writef_float(file, audio.samples.data(), audio.frames());
    sf_close(file);
}

Audio readAudio(const std::string& path) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    Audio audio;
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    audio.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    // sf_readf_float returns the frames it really read, so a file shorter than its header claims
    // does not end in padding zeros.
    audio.samples.resize(
        static_cast<size_t>(sf_readf_float(file, audio.samples.data(), info.frames)) *
        info.channels);
    sf_close(file);
    return audio;
}

std::vector<float> whiteNoise(int64_t frames, int channels, float rms, uint32_t seed) {
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    ans_test::TestRandom random(seed);
    const float scale = rms * std::sqrt(3.0f);  // uniform in [-1, 1) has RMS 1/sqrt(3)
    for (float& sample : samples) sample = scale * random.Uniform();
    return samples;
}

void addTone(std::vector<float>& samples, int channels, int channel, double hz, int rate,
             float amplitude, int64_t from, int64_t to) {
    // The phase counts from frame 0 and not from the start of the range, so a tone added in
    // adjoining ranges runs on without a break. The range must lie inside the signal.
    for (int64_t i = from; i < to; ++i)
        samples[static_cast<size_t>(i * channels + channel)] +=
            amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
}

void addVoice(std::vector<float>& samples, int channels, int channel, int rate, float amplitude,
              int64_t from, int64_t to) {
    // At 16000 Hz a syllable is 2400 frames and a new one starts every 4000. A syllable that would
    // run past the end of the range is left out whole.
    const int64_t syllable = rate * 15 / 100, period = rate / 4;
    const double pitches[] = {120.0, 165.0, 140.0, 190.0};
    for (int64_t start = from, n = 0; start + syllable <= to; start += period, ++n) {
        double phase = 0.0;
        for (int64_t i = 0; i < syllable; ++i) {
            const double envelope = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / syllable);
            // The pitch glides down by a third over the syllable.
            phase += 2.0 * M_PI * pitches[n % 4] * (1.0 - 0.3 * i / syllable) / rate;
            double value = 0.0;
            for (int k = 1; k <= 12; ++k) value += std::sin(k * phase) / k;
            samples[static_cast<size_t>((start + i) * channels + channel)] +=
                amplitude * static_cast<float>(envelope * value / 2.0);
        }
    }
}

double levelDb(const Audio& audio, int channel, int64_t from, int64_t to) {
    double sum = 0.0;
    for (int64_t i = from; i < to; ++i) sum += double(audio.at(i, channel)) * audio.at(i, channel);
    // The 1e-30 turns digital silence into -300 dB instead of minus infinity. A tone of amplitude
    // 0.2 has a mean square of 0.02, so it reads about -17 dB. The range must not be empty.
    return 10.0 * std::log10(sum / double(to - from) + 1e-30);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // Copying to the end of the stream needs no file size, so this also works under /proc, where
    // files report a size of 0. A file that cannot be opened gives an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so a following read sees the
    // bytes.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace testing_tools
