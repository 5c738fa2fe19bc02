"""Known answers of the evaluation's measures on small signals."""

import numpy as np
import pytest

from evaluation import levels
from evaluation.measures import SNR_CLASSES, Stems, si_sdr_db
from evaluation.stoi import stoi

RATE = 10000


def modulated_noise(seconds, seed=1, rate=RATE):
    """Speech-like: noise shaped by a 4 Hz syllable envelope."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * rate)) / rate
    return rng.standard_normal(len(t)) * np.sin(2 * np.pi * 2 * t) ** 2


class TestStoi:
    def test_identical_signals_score_one(self):
        x = modulated_noise(2)
        assert stoi(x, x, RATE) == pytest.approx(1.0, abs=1e-12)

    @pytest.mark.parametrize("clean_gain, processed_gain", [(1, 0.01), (1, 30), (0.05, 1), (7, 0.2)])
    def test_level_independent(self, clean_gain, processed_gain):
        x = modulated_noise(2)
        y = x + 0.5 * modulated_noise(2, seed=2)
        assert stoi(clean_gain * x, processed_gain * y, RATE) == pytest.approx(stoi(x, y, RATE), abs=1e-12)

    def test_falls_with_added_noise(self):
        x = modulated_noise(3)
        noise = np.random.default_rng(3).standard_normal(len(x))
        scores = [stoi(x, x + noise * np.std(x) * 10 ** (-snr / 20), RATE) for snr in (20, 10, 0, -10)]
        assert all(a > b for a, b in zip(scores, scores[1:]))
        assert scores[0] < 1.0 and scores[-1] < 0.6

    def test_silence_is_left_out(self):
        x = modulated_noise(2)
        y = x + modulated_noise(2, seed=4)
        pad = np.zeros(RATE)  # a whole number of hops
        assert stoi(np.concatenate([x, pad]), np.concatenate([y, pad]), RATE) == \
            pytest.approx(stoi(x, y, RATE), abs=1e-12)

    def test_other_rates_are_resampled(self):
        x = modulated_noise(2, rate=16000)
        assert stoi(x, x, 16000) == pytest.approx(1.0, abs=1e-12)
        assert stoi(x, x + modulated_noise(2, seed=5, rate=16000), 16000) < 0.9


class TestActiveLevel:
    def test_continuous_sine_is_active_throughout(self):
        t = np.arange(2 * 16000) / 16000
        assert levels.active_level_db(0.1 * np.sin(2 * np.pi * 440 * t), 16000) == \
            pytest.approx(20 * np.log10(0.1 / np.sqrt(2)), abs=0.1)

    def test_scales_with_the_signal_and_ignores_pause_length(self):
        x = modulated_noise(3, rate=16000)
        short = np.concatenate([np.zeros(16000), x, np.zeros(16000)])
        long = np.concatenate([np.zeros(16000), x, np.zeros(6 * 16000)])
        level = levels.active_level_db(short, 16000)
        assert levels.active_level_db(long, 16000) == pytest.approx(level, abs=1e-9)
        assert levels.active_level_db(2 * short, 16000) == pytest.approx(level + 20 * np.log10(2), abs=1e-9)


@pytest.mark.parametrize("speech, expected", [
    ("..........SSSS......SS..", "..........SSSS.........."),  # a second start too soon after the first
    ("..........S.SSSS........", "..........S.SSS........."),  # the 100 ms run on over a short gap
    ("SSSS..........SSSSSSSS..", "..............SSSSS....."),  # the first burst has no pause before it
])
def test_onsets_follow_a_pause(speech, expected):
    # 20 ms frames: an onset is the first 100 ms (5 frames) after 200 ms (10 frames) without speech.
    onset = levels.onset_mask(np.array([c == "S" for c in speech]), pause_s=0.2, onset_s=0.1)
    assert "".join("S" if o else "." for o in onset) == expected


def test_si_sdr_of_an_orthogonal_error():
    rng = np.random.default_rng(6)
    s = rng.standard_normal(8000)
    n = rng.standard_normal(8000)
    e = n - np.dot(n, s) / np.dot(s, s) * s
    e *= 0.1 * np.linalg.norm(s) / np.linalg.norm(e)
    assert si_sdr_db(s, s + e) == pytest.approx(20.0, abs=1e-9)
    assert si_sdr_db(s, -3 * (s + e)) == pytest.approx(20.0, abs=1e-9)
    stereo = np.column_stack([s, s])
    assert si_sdr_db(stereo, np.column_stack([s + e, s + 0.1 * e])) == pytest.approx(30.0, abs=1e-9)


@pytest.fixture(scope="module")
def stems():
    """16 kHz: silence, 2 s of speech-like bursts, silence, 2 s more, silence,
    in white noise 20 dB below the active speech level."""
    rate = 16000
    quiet = np.zeros(rate)
    clean = np.concatenate([quiet, modulated_noise(2, 1, rate), quiet, modulated_noise(2, 2, rate), quiet])
    noise = np.random.default_rng(9).standard_normal(len(clean))
    noise *= 10 ** ((levels.active_level_db(clean, rate) - 20) / 20)
    return Stems(clean, noise, rate)


def test_unprocessed_input_changes_nothing(stems):
    m = stems.measure(stems.noisy)
    for key in ("noise_reduction", "si_sdr_gain", "seg_snr_gain", "stoi_change", "spread_change"):
        assert m[key] == pytest.approx(0.0, abs=1e-12), key


def test_noise_reduction_counts_the_pauses_only(stems):
    m = stems.measure(stems.clean + 0.1 * stems.noise)
    assert m["noise_reduction"] == pytest.approx(20.0, abs=1e-9)
    assert abs(m["speech_change"]) < 0.1 and m["si_sdr_gain"] > 15 and m["stoi_change"] > 0


def test_scaled_input_changes_levels_only(stems):
    m = stems.measure(0.5 * stems.noisy)
    unprocessed = stems.measure(stems.noisy)
    half = 20 * np.log10(0.5)
    assert m["noise_reduction"] == pytest.approx(-half, abs=1e-9)
    for key in ("speech_change", "onset_change", "high_change"):
        assert m[key] == pytest.approx(unprocessed[key] + half, abs=1e-9), key
    assert m["si_sdr_gain"] == pytest.approx(0.0, abs=1e-9)
    assert m["stoi_change"] == pytest.approx(0.0, abs=1e-9)
    assert m["spread_change"] == pytest.approx(0.0, abs=1e-9)


def test_flickering_residual_raises_the_pause_spread(stems):
    # Musical noise: each frame keeps a random half of its frequency bins.
    n = levels.frame_len(stems.rate)
    x = stems.noisy[:len(stems.noisy) // n * n, 0].reshape(-1, n)
    spectra = np.fft.rfft(x, axis=1)
    spectra *= np.random.default_rng(8).integers(0, 2, spectra.shape)
    out = np.fft.irfft(spectra, n, axis=1).reshape(-1)
    assert stems.measure(out)["spread_change"] > 3.0


def test_speech_change_is_grouped_by_frame_snr(stems):
    # Only the frames at least 20 dB above the noise come down, by 10 dB.
    frame = levels.frame_len(stems.rate)
    loud = np.repeat(stems.snr_class == len(SNR_CLASSES) - 1, frame)
    gain = np.ones(len(stems.clean))
    gain[:len(loud)][loud] = 10 ** (-10 / 20)
    m = stems.measure(stems.clean[:, 0] * gain)
    assert m["speech_change ≥ 20 dB"] == pytest.approx(-10.0, abs=1e-9)
    others = [m["speech_change " + name] for name in SNR_CLASSES[:-1]]
    assert any(np.isfinite(others))
    assert all(np.isnan(v) or v == pytest.approx(0.0, abs=1e-9) for v in others)


def test_speech_attenuation_leaves_the_residual_noise_out(stems):
    # Speech at half level plus all the noise: the level change is raised
    # by the noise, the attenuation sees the 6 dB alone.
    m = stems.measure(0.5 * stems.clean + stems.noise)
    assert m["speech_attenuation"] == pytest.approx(-20 * np.log10(0.5), abs=0.1)
    assert m["speech_change"] > -20 * np.log10(2) + 0.1
    assert stems.measure(stems.clean)["speech_attenuation"] == pytest.approx(0.0, abs=1e-9)
    # The polarity flip of a peer that inverts keeps all the speech.
    m = stems.measure(-stems.clean)
    assert m["speech_attenuation"] == pytest.approx(0.0, abs=1e-9)
