"""What a suppressor did to one item, measured against the clean stem.

All signals are aligned sample for sample, of shape (samples,) or
(samples, channels). Powers are summed over the frames that count before
taking dB, so loud frames weigh more than quiet ones."""

import numpy as np
import scipy.fft

from . import levels
from .stoi import stoi

# Frame SNR classes for the speech level change per frame.
SNR_EDGES_DB = (0.0, 10.0, 20.0)
SNR_CLASSES = ("< 0 dB", "0–10 dB", "10–20 dB", "≥ 20 dB")
HIGH_BAND_HZ = 4000.0
SPREAD_BAND_HZ = (300.0, 4000.0)
SEGMENT_SNR_RANGE_DB = (-10.0, 35.0)


def _columns(x):
    x = np.asarray(x, np.float64)
    return x if x.ndim == 2 else x[:, np.newaxis]


def level_change_db(reference, changed, mask):
    """dB of the summed frame powers of changed over those of reference."""
    if not mask.any():
        return float("nan")
    return float(levels.db(changed[mask].sum()) - levels.db(reference[mask].sum()))


def high_band(x, rate, cutoff=HIGH_BAND_HZ):
    """x with everything below cutoff removed (ideal filter over the whole signal)."""
    x = _columns(x)
    size = scipy.fft.next_fast_len(len(x), real=True)
    spectrum = scipy.fft.rfft(x, size, axis=0)
    spectrum[scipy.fft.rfftfreq(size, 1.0 / rate) < cutoff] = 0.0
    return scipy.fft.irfft(spectrum, size, axis=0)[:len(x)]


def si_sdr_db(clean, estimate):
    """Scale-invariant signal-to-distortion ratio (Le Roux et al., 2019),
    averaged over the channels."""
    s, e = _columns(clean), _columns(estimate)
    values = []
    for ch in range(s.shape[1]):
        alpha = np.dot(e[:, ch], s[:, ch]) / np.dot(s[:, ch], s[:, ch])
        target = alpha * s[:, ch]
        values.append(levels.db(np.dot(target, target)) - levels.db(np.sum((e[:, ch] - target) ** 2)))
    return float(np.mean(values))


def segmental_snr_db(clean, estimate, rate, mask):
    """Mean over the masked frames of each frame's SNR, clamped to -10..35 dB."""
    signal = levels.frame_powers(clean, rate)
    error = levels.frame_powers(_columns(estimate) - _columns(clean), rate)
    snr = np.clip(levels.db(signal) - levels.db(error), *SEGMENT_SNR_RANGE_DB)
    return float(snr[mask].mean())


def speech_attenuation_db(clean, estimate, rate, mask):
    """How much of the clean speech the estimate keeps in the masked frames:
    the summed clean power over the summed power of the estimate's
    projection onto the clean signal, frame by frame and channel by
    channel (positive: speech was attenuated). Residual noise, unlike in
    the speech level change, hardly counts: it is nearly orthogonal to
    the speech within a frame."""
    s, e = _columns(clean), _columns(estimate)
    n = levels.frame_len(rate)
    frames = len(s) // n
    s = s[:frames * n].reshape(frames, n, -1)[mask[:frames]]
    e = e[:frames * n].reshape(frames, n, -1)[mask[:frames]]
    energy = (s * s).sum(axis=1)
    kept = (e * s).sum(axis=1) ** 2 / np.maximum(energy, 1e-30)
    return float(levels.db(energy.sum()) - levels.db(kept.sum())) if len(s) else float("nan")


def pause_spread_db(x, rate, pause):
    """How much the level of each frequency bin wanders from pause frame to
    pause frame: the standard deviation over the pause frames of each bin's
    level (20 ms Hann frames), averaged over the bins from 300 Hz to 4 kHz
    and over the channels. Residual noise that flickers from bin to bin
    ("musical noise") raises it; noise scaled by a steady gain leaves it."""
    x = _columns(x)
    n = levels.frame_len(rate)
    frames = x[:len(x) // n * n].reshape(-1, n, x.shape[1])[pause[:len(x) // n]]
    spectra = np.fft.rfft(frames * np.hanning(n)[:, np.newaxis], axis=1)
    f = np.fft.rfftfreq(n, 1.0 / rate)
    band = (f >= SPREAD_BAND_HZ[0]) & (f <= SPREAD_BAND_HZ[1])
    return float(levels.db(np.abs(spectra[:, band]) ** 2).std(axis=0).mean())


def mean_stoi(clean, estimate, rate):
    s, e = _columns(clean), _columns(estimate)
    return float(np.mean([stoi(s[:, ch], e[:, ch], rate) for ch in range(s.shape[1])]))


class Stems:
    """The clean and noise stems of one item and what depends on them only."""

    def __init__(self, clean, noise, rate):
        self.clean, self.noise, self.rate = _columns(clean), _columns(noise), rate
        self.noisy = self.clean + self.noise
        skip = int(round(levels.SKIP_S * rate))
        self.tail = slice(skip, None)  # the measured part, for the whole-signal measures
        self.speech, self.pause = levels.frame_masks(self.clean, rate)
        self.onset = levels.onset_mask(self.speech)
        self.clean_p = levels.frame_powers(self.clean, rate)
        self.noisy_p = levels.frame_powers(self.noisy, rate)
        self.clean_high = levels.frame_powers(high_band(self.clean, rate), rate)
        frame_snr = levels.db(self.clean_p) - levels.db(levels.frame_powers(self.noise, rate))
        self.snr_class = np.digitize(frame_snr, SNR_EDGES_DB)
        self.noisy_si_sdr = si_sdr_db(self.clean[self.tail], self.noisy[self.tail])
        self.noisy_seg = segmental_snr_db(self.clean, self.noisy, rate, self.speech)
        self.noisy_stoi = mean_stoi(self.clean[self.tail], self.noisy[self.tail], rate)
        self.noisy_spread = pause_spread_db(self.noisy, rate, self.pause)

    def measure(self, output):
        """The measures of one output (aligned with the stems), as a dict."""
        out = _columns(output)
        out_p = levels.frame_powers(out, self.rate)
        has_high_band = self.rate / 2 > HIGH_BAND_HZ
        result = {
            "noise_reduction": level_change_db(out_p, self.noisy_p, self.pause),  # noisy over output
            "speech_change": level_change_db(self.clean_p, out_p, self.speech),
            "speech_attenuation": speech_attenuation_db(self.clean, out, self.rate, self.speech),
            "onset_change": level_change_db(self.clean_p, out_p, self.onset),
            "high_change": (level_change_db(self.clean_high, levels.frame_powers(high_band(out, self.rate),
                                                                                  self.rate), self.speech)
                            if has_high_band else float("nan")),
            "si_sdr_gain": si_sdr_db(self.clean[self.tail], out[self.tail]) - self.noisy_si_sdr,
            "seg_snr_gain": segmental_snr_db(self.clean, out, self.rate, self.speech) - self.noisy_seg,
            "stoi_change": mean_stoi(self.clean[self.tail], out[self.tail], self.rate) - self.noisy_stoi,
            "spread_change": pause_spread_db(out, self.rate, self.pause) - self.noisy_spread,
        }
        for k, name in enumerate(SNR_CLASSES):
            in_class = self.speech & (self.snr_class == k)
            result["speech_change " + name] = level_change_db(self.clean_p, out_p, in_class)
        return result


def tone_change_db(clean, output, rate, freq, start_s, spans_s):
    """Level change of a steady tone of freq in output against clean, in
    each span (from, to) of seconds after start_s, from the signals'
    components at freq alone (so the noise around it hardly counts)."""
    s, y = _columns(clean)[:, 0], _columns(output)[:, 0]
    changes = []
    for a, b in spans_s:
        part = slice(int(round((start_s + a) * rate)), int(round((start_s + b) * rate)))
        phasor = np.exp(-2j * np.pi * freq * np.arange(part.start, part.stop) / rate)
        changes.append(float(levels.db(abs(np.dot(y[part], phasor)) ** 2)
                             - levels.db(abs(np.dot(s[part], phasor)) ** 2)))
    return changes
