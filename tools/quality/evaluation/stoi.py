"""Short-time objective intelligibility (Taal, Hendriks, Heusdens and
Jensen, 2011): the mean correlation of the clean and processed short-time
one-third-octave band envelopes over 384 ms segments, after removal of the
clean signal's silent frames and with the processed envelopes normalised to
the clean ones and clipped at a 15 dB signal-to-distortion floor."""

from math import gcd

import numpy as np
from scipy.signal import resample_poly

RATE = 10000
FRAME = 256
FFT = 512
BANDS = 15
LOWEST_CENTRE = 150.0
SEGMENT = 30
BETA_DB = -15.0
DYNAMIC_RANGE_DB = 40.0


def third_octave_matrix():
    """(BANDS, FFT/2+1) 0/1 matrix assigning FFT bins to the bands, with
    band edges rounded to the nearest bin."""
    freqs = np.arange(FFT // 2 + 1) * RATE / FFT
    k = np.arange(BANDS)
    low = LOWEST_CENTRE * 2.0 ** ((2 * k - 1) / 6)
    high = LOWEST_CENTRE * 2.0 ** ((2 * k + 1) / 6)
    matrix = np.zeros((BANDS, len(freqs)))
    for band in k:
        lo = np.argmin(np.abs(freqs - low[band]))
        hi = np.argmin(np.abs(freqs - high[band]))
        matrix[band, lo:hi] = 1.0
    return matrix


def _frames(x):
    window = np.hanning(FRAME + 2)[1:-1]
    starts = range(0, len(x) - FRAME + 1, FRAME // 2)
    return np.array([x[s:s + FRAME] * window for s in starts]).reshape(-1, FRAME)


def _overlap_add(frames):
    out = np.zeros((len(frames) + 1) * FRAME // 2)
    for i, frame in enumerate(frames):
        out[i * FRAME // 2:i * FRAME // 2 + FRAME] += frame
    return out


def remove_silent_frames(clean, processed):
    """Both signals rebuilt from the frames where the clean one is within
    DYNAMIC_RANGE_DB of its loudest frame."""
    x, y = _frames(clean), _frames(processed)
    energy = 20 * np.log10(np.linalg.norm(x, axis=1) + np.finfo(float).eps)
    keep = energy > energy.max() - DYNAMIC_RANGE_DB
    return _overlap_add(x[keep]), _overlap_add(y[keep])


def _band_envelopes(x):
    spectrum = np.fft.rfft(_frames(x), FFT, axis=1)
    return np.sqrt(third_octave_matrix() @ (np.abs(spectrum) ** 2).T)  # (BANDS, frames)


def stoi(clean, processed, rate):
    """STOI of processed against clean, both 1-D, aligned, of one rate."""
    clean = np.asarray(clean, np.float64)
    processed = np.asarray(processed, np.float64)
    if clean.shape != processed.shape:
        raise ValueError("clean and processed differ in length")
    if rate != RATE:
        common = gcd(int(rate), RATE)
        clean = resample_poly(clean, RATE // common, int(rate) // common)
        processed = resample_poly(processed, RATE // common, int(rate) // common)
    clean, processed = remove_silent_frames(clean, processed)
    x, y = _band_envelopes(clean), _band_envelopes(processed)
    if x.shape[1] < SEGMENT:
        raise ValueError("signal too short for STOI (needs 384 ms of speech)")
    bound = 10 ** (-BETA_DB / 20)
    # Every segment of SEGMENT frames at once: (BANDS, segments, SEGMENT).
    xs = np.lib.stride_tricks.sliding_window_view(x, SEGMENT, axis=1)
    ys = np.lib.stride_tricks.sliding_window_view(y, SEGMENT, axis=1)
    norm_y = np.linalg.norm(ys, axis=2, keepdims=True)
    scale = np.linalg.norm(xs, axis=2, keepdims=True) / np.where(norm_y > 0, norm_y, np.finfo(float).eps)
    yc = np.minimum(ys * scale, xs * (1 + bound))
    xc = xs - xs.mean(axis=2, keepdims=True)
    yc = yc - yc.mean(axis=2, keepdims=True)
    denom = np.linalg.norm(xc, axis=2) * np.linalg.norm(yc, axis=2)
    return float(np.mean((xc * yc).sum(axis=2) / np.where(denom > 0, denom, np.finfo(float).eps)))
