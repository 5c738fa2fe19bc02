// ans-example-report CLEAN NOISY DENOISED: how the denoiser did on a mix
// whose clean speech is known. Pauses are the 20 ms windows where the clean
// stem is (nearly) silent, speech the windows within 25 dB of its loudest;
// the first half second, where the engine is still learning the noise, is
// left out of both. All three files must be aligned and of one rate.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Signal {
    int rate = 0;
    std::vector<double> mono;  // channels averaged
};

bool load(const char* path, Signal& signal) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "ans-example-report: %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    signal.rate = info.samplerate;
    signal.mono.assign(static_cast<size_t>(got), 0.0);
    for (sf_count_t i = 0; i < got; ++i)
        for (int c = 0; c < info.channels; ++c)
            signal.mono[i] += frames[i * info.channels + c] / info.channels;
    return true;
}

// Mean power of each window of `size` samples.
std::vector<double> windowPowers(const Signal& signal, size_t size) {
    std::vector<double> powers(signal.mono.size() / size);
    for (size_t w = 0; w < powers.size(); ++w) {
        double sum = 0.0;
        for (size_t i = w * size; i < (w + 1) * size; ++i) sum += signal.mono[i] * signal.mono[i];
        powers[w] = sum / size;
    }
    return powers;
}

double db(double power) { return 10.0 * std::log10(power + 1e-20); }

// Mean power over the windows picked by `mask`.
double meanOver(const std::vector<double>& powers, const std::vector<bool>& mask) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t w = 0; w < powers.size(); ++w)
        if (mask[w]) sum += powers[w], ++count;
    return count ? sum / count : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ans-example-report CLEAN NOISY DENOISED\n");
        return 2;
    }
    Signal clean, noisy, denoised;
    if (!load(argv[1], clean) || !load(argv[2], noisy) || !load(argv[3], denoised)) return 1;
    if (clean.rate != noisy.rate || clean.rate != denoised.rate ||
        clean.mono.size() != noisy.mono.size() || clean.mono.size() != denoised.mono.size()) {
        std::fprintf(stderr, "ans-example-report: the three files differ in rate or length\n");
        return 1;
    }
    const size_t window = static_cast<size_t>(clean.rate) / 50;
    const std::vector<double> c = windowPowers(clean, window), n = windowPowers(noisy, window),
                              d = windowPowers(denoised, window);
    const double loudest = *std::max_element(c.begin(), c.end());
    const size_t skip = static_cast<size_t>(clean.rate) / 2 / window;
    std::vector<bool> pause(c.size()), speech(c.size());
    for (size_t w = skip; w < c.size(); ++w) {
        pause[w] = db(c[w]) < db(loudest) - 60.0;
        speech[w] = db(c[w]) > db(loudest) - 25.0;
    }
    const double pauseIn = db(meanOver(n, pause)), pauseOut = db(meanOver(d, pause));
    const double speechClean = db(meanOver(c, speech)), speechOut = db(meanOver(d, speech));
    std::printf("noise in the speech pauses: %.1f dBFS before, %.1f dBFS after: %.1f dB lower\n",
                pauseIn, pauseOut, pauseIn - pauseOut);
    std::printf("speech level: %.1f dBFS clean, %.1f dBFS denoised: %+.1f dB\n", speechClean,
                speechOut, speechOut - speechClean);
    return 0;
}
