"""The evaluation's corpus, built the same way on every run: clean speech
(recorded voice prompts and synthesised sentences, with pauses), noises
made from fixed seeds, and their mixtures at a given SNR by active speech
level. Nothing is stored: every item is rebuilt from these rules."""

import os
import subprocess
import tempfile
import zlib
from functools import lru_cache
from math import gcd

import numpy as np
import soundfile as sf
from scipy.signal import butter, resample_poly, sosfilt

from . import levels

PROMPT_DIR = "/usr/share/sounds/alsa"
PROMPTS = ("Front_Left", "Front_Center", "Front_Right", "Side_Left",
           "Side_Right", "Rear_Left", "Rear_Center", "Rear_Right")
SENTENCES = ("She sells sea shells by the sea shore.",
             "The quick brown fox jumps over the lazy dog.",
             "Please ask Stella to bring these things with her from the store.",
             "Six thick thistle sticks, and a fish for Sam.")
# Pauses after each part, in seconds, and the noise-only lead before the first.
PAUSES_S = (0.45, 0.8, 0.6, 1.0, 0.5, 0.7, 0.9, 0.55)
LEAD_S = 1.0
SPEECH_LEVEL_DB = -26.0
SPEECHES = ("voice", "synthetic")
SPEECH_NAMES = {"voice": "recorded voice", "synthetic": "espeak-ng"}

BABBLE_TEXT = ("In the morning we walked along the river and talked about the weather, "
               "the trains, the price of bread and the long summer that was coming. ")
# Talkers of the babble: voice, words per minute, pitch.
BABBLE_TALKERS = (("en-us", 150, 35), ("en-gb+f3", 165, 70), ("de+m3", 140, 45),
                  ("fr+f2", 170, 65), ("es+m4", 155, 40), ("it+f4", 160, 75))
NOISES = ("white", "pink", "brown", "hum", "fan", "babble")
NOISE_NAMES = {"white": "white", "pink": "pink", "brown": "brown",
               "hum": "mains hum", "fan": "fan", "babble": "babble"}
SNRS_DB = (0, 5, 10, 20)
RATES = (16000, 48000)
LAYOUTS = {"mono": 1, "stereo": 2}
# The second channel of a stereo item hears the talker this much later and softer.
STEREO_DELAY_S = 0.00025
STEREO_GAIN = 0.8


def resample(x, rate_from, rate_to):
    if rate_from == rate_to:
        return np.asarray(x, np.float64)
    common = gcd(rate_from, rate_to)
    return resample_poly(np.asarray(x, np.float64), rate_to // common, rate_from // common)


def _espeak(text, voice="en-us", speed=150, pitch=50):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "s.wav")
        subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", path, text],
                       check=True, stdout=subprocess.DEVNULL)
        x, rate = sf.read(path, dtype="float64")
    return x, rate


def _with_pauses(parts, rate):
    pieces = [np.zeros(int(LEAD_S * rate))]
    for i, part in enumerate(parts):
        pieces += [part, np.zeros(int(PAUSES_S[i % len(PAUSES_S)] * rate))]
    return np.concatenate(pieces)


@lru_cache(maxsize=None)
def _source(name):
    """(samples, rate) of a clean speech source at its own rate."""
    if name == "voice":
        parts = [sf.read(os.path.join(PROMPT_DIR, p + ".wav"), dtype="float64") for p in PROMPTS]
        rate = parts[0][1]
        return _with_pauses([x - x.mean() for x, _ in parts], rate), rate
    if name == "synthetic":
        parts = [_espeak(s) for s in SENTENCES]
        return _with_pauses([x for x, _ in parts], parts[0][1]), parts[0][1]
    raise ValueError(name)


@lru_cache(maxsize=None)
def speech(name, rate):
    """Mono clean speech at rate, at an active speech level of -26 dBFS."""
    x, source_rate = _source(name)
    x = resample(x, source_rate, rate)
    return x * 10 ** ((SPEECH_LEVEL_DB - levels.active_level_db(x, rate)) / 20)


def clean_stem(name, rate, channels):
    x = speech(name, rate)
    if channels == 1:
        return x[:, np.newaxis]
    delay = int(round(STEREO_DELAY_S * rate))
    second = STEREO_GAIN * np.concatenate([np.zeros(delay), x[:len(x) - delay]])
    return np.column_stack([x] + [second] * (channels - 1))


def _rng(*key):
    return np.random.default_rng(zlib.crc32(repr(key).encode()))


def _shaped(rng, n, rate, exponent, low_hz=20.0):
    """Gaussian noise with power falling as f^-exponent above low_hz."""
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / rate)
    spectrum[f < low_hz] = 0.0
    spectrum[f >= low_hz] *= f[f >= low_hz] ** (-exponent / 2)
    return np.fft.irfft(spectrum, n)


def _tones(rng, n, rate, freqs, gains):
    t = np.arange(n) / rate
    phases = rng.uniform(0, 2 * np.pi, len(freqs))
    return sum(g * np.sin(2 * np.pi * f * t + p) for f, g, p in zip(freqs, gains, phases))


@lru_cache(maxsize=None)
def babble_talkers(rate):
    talkers = []
    for voice, speed, pitch in BABBLE_TALKERS:
        x, source_rate = _espeak(BABBLE_TEXT * 2, voice, speed, pitch)
        x = resample(x, source_rate, rate)
        talkers.append(x * 10 ** ((SPEECH_LEVEL_DB - levels.active_level_db(x, rate)) / 20))
    return talkers


def _babble(n, rate, channel):
    out = np.zeros(n)
    for k, talker in enumerate(babble_talkers(rate)):
        start = (k * len(talker)) // len(BABBLE_TALKERS)  # each talker mid-sentence
        looped = np.resize(np.roll(talker, -start), n)
        out += looped * (1.0 if (k + channel) % 2 == 0 else 0.6)
    return out


def noise_signal(kind, n, rate, channel):
    """One channel of a noise. Diffuse noises differ between channels; the
    hum and the fan's blade tone are the same in every channel."""
    rng = _rng(kind, rate, channel)
    if kind == "white":
        return rng.standard_normal(n)
    if kind == "pink":
        return _shaped(rng, n, rate, 1.0)
    if kind == "brown":
        return _shaped(rng, n, rate, 2.0)
    if kind == "hum":
        return _tones(_rng(kind, rate), n, rate, (50, 100, 150, 200, 250, 350),
                      (0.5, 0.35, 0.3, 0.15, 0.12, 0.06))
    if kind == "fan":
        band = sosfilt(butter(2, (150, 2500), "bandpass", fs=rate, output="sos"), rng.standard_normal(n))
        band /= np.sqrt(np.mean(band ** 2))
        return band + _tones(_rng(kind, rate), n, rate, (170, 340, 510), (0.7, 0.35, 0.15))
    if kind == "babble":
        return _babble(n, rate, channel)
    raise ValueError(kind)


@lru_cache(maxsize=32)
def _unit_noise(kind, n, rate, channels):
    noise = np.column_stack([noise_signal(kind, n, rate, ch) for ch in range(channels)])
    return noise / np.sqrt(np.mean(noise ** 2))


def stems(speech_name, noise_kind, snr_db, rate, channels):
    """(clean, noise) of one item, each (samples, channels): the noise's
    mean power is snr_db below the clean stem's active speech level."""
    clean = clean_stem(speech_name, rate, channels)
    level = levels.active_level_db(clean, rate)
    noise = _unit_noise(noise_kind, len(clean), rate, channels) * 10 ** ((level - snr_db) / 20)
    return clean, noise


TONE_HZ = 1000.0
TONE_S = 4.0
TONE_SNR_DB = 20


def tone_stems(rate):
    """(clean, noise), mono: a steady 1 kHz tone of TONE_S seconds at the
    speech level after LEAD_S of silence, then a second of silence; pink
    noise TONE_SNR_DB below it throughout."""
    t = np.arange(int(TONE_S * rate)) / rate
    tone = np.sqrt(2) * 10 ** (SPEECH_LEVEL_DB / 20) * np.sin(2 * np.pi * TONE_HZ * t)
    clean = np.concatenate([np.zeros(int(LEAD_S * rate)), tone, np.zeros(rate)])
    noise = _unit_noise("pink", len(clean), rate, 1)[:, 0] * 10 ** ((SPEECH_LEVEL_DB - TONE_SNR_DB) / 20)
    return clean[:, np.newaxis], noise[:, np.newaxis]


STEP_DB = 10.0
STEP_AT_S = 6.0
STEP_BEFORE_S = 3.0  # measured before the step: long after the start
STEP_UNTIL_S = 8.0


def step_stems(speech_name, noise_kind, snr_db, rate, offset_s):
    """(clean, noise, step sample), mono: the speech twice over, in noise
    snr_db below its active level that steps up by STEP_DB at
    STEP_AT_S + offset_s and stays there STEP_UNTIL_S or more."""
    once = speech(speech_name, rate)
    step = int(round((STEP_AT_S + offset_s) * rate))
    repeats = -(-(step + int(STEP_UNTIL_S * rate)) // len(once))
    clean = np.tile(once, repeats)
    level = levels.active_level_db(once, rate)
    noise = _unit_noise(noise_kind, len(clean), rate, 1)[:, 0] * 10 ** ((level - snr_db) / 20)
    noise[step:] *= 10 ** (STEP_DB / 20)
    return clean[:, np.newaxis], noise[:, np.newaxis], step
