"""Levels of speech signals: 20 ms frame powers, the active speech level
(ITU-T P.56 method B) and the frames that count as speech or as pause.

Signals are float arrays of shape (samples,) or (samples, channels); frame
powers average over the channels."""

import numpy as np
from scipy.signal import lfilter

FRAME_S = 0.02
# Where the suppressors are still learning the noise: left out of every measure.
SKIP_S = 0.5
# Speech-active frames: clean level at most this far below the active level.
SPEECH_RANGE_DB = 20.0
# Pause frames: clean level at least this far below the active level.
PAUSE_DEPTH_DB = 50.0


def db(power):
    return 10.0 * np.log10(np.maximum(power, 1e-20))


def frame_len(rate):
    return int(round(rate * FRAME_S))


def frame_powers(x, rate):
    """Mean power of each whole 20 ms frame."""
    n = frame_len(rate)
    x = np.asarray(x, np.float64)
    x = x if x.ndim == 2 else x[:, np.newaxis]
    frames = x[: len(x) // n * n].reshape(-1, n, x.shape[1])
    return (frames ** 2).mean(axis=(1, 2))


def active_level_db(x, rate):
    """Active speech level in dB (P.56 method B: envelope with 30 ms time
    constant, 200 ms hangover, 15.9 dB margin), over all channels."""
    x = np.asarray(x, np.float64)
    x = x if x.ndim == 2 else x[:, np.newaxis]
    g = np.exp(-1.0 / (rate * 0.03))
    hangover = int(np.ceil(rate * 0.2))
    total = (x ** 2).sum() / x.shape[1]
    if total == 0.0:
        return -200.0
    envelope = np.zeros(len(x))
    for ch in range(x.shape[1]):
        p = lfilter([1 - g], [1, -g], np.abs(x[:, ch]))
        envelope += lfilter([1 - g], [1, -g], p) / x.shape[1]
    margin = 15.9
    previous = None
    top = int(np.floor(np.log2(envelope.max())))
    for j in range(top - 25, top + 1):  # thresholds 2^j over 150 dB below the peak
        c = 2.0 ** j
        above = envelope >= c
        # A sample is active while within the hangover after one above c.
        last = np.maximum.accumulate(np.where(above, np.arange(len(x)), -hangover - 1))
        count = np.count_nonzero(np.arange(len(x)) - last <= hangover)
        active = 10 * np.log10(total / count)
        delta = active - 20 * np.log10(c)
        if delta <= margin:
            if previous is None:
                return active
            a0, d0 = previous
            t = (d0 - margin) / (d0 - delta)
            return a0 + t * (active - a0)
        previous = (active, delta)
    return previous[0] if previous else -200.0


def frame_masks(clean, rate):
    """(speech, pause) boolean masks over the frames of the clean stem,
    with the first SKIP_S seconds in neither."""
    powers = db(frame_powers(clean, rate))
    level = active_level_db(clean, rate)
    skip = int(np.ceil(SKIP_S / FRAME_S))
    measured = np.arange(len(powers)) >= skip
    speech = measured & (powers >= level - SPEECH_RANGE_DB)
    pause = measured & (powers < level - PAUSE_DEPTH_DB)
    return speech, pause


def onset_mask(speech, pause_s=0.2, onset_s=0.1):
    """Speech frames within onset_s of a speech start that follows at least
    pause_s without speech."""
    gap = int(round(pause_s / FRAME_S))
    length = int(round(onset_s / FRAME_S))
    onset = np.zeros_like(speech)
    for k in np.flatnonzero(speech):
        if k >= gap and not speech[k - gap:k].any():
            onset[k:k + length] = True
    return onset & speech
