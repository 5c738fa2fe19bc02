"""Denoising a whole signal at once, with the engine's delay taken out."""

import numpy as np

from . import _arguments as check
from ._limits import DEPTH_DEFAULT_DB, MODE_DEFAULT
from .suppressor import Suppressor


def denoise(signal, sample_rate, depth_db=DEPTH_DEFAULT_DB, workers=False, frame_ms=None,
            mode=MODE_DEFAULT):
    """Returns signal denoised, aligned with it, of the same shape and dtype.

    signal: floating-point samples of shape (samples,) or (samples, channels);
    integer samples and more channels than samples (a channels-first array)
    are refused.
    frame_ms is the block length in milliseconds (default 10), rounded to
    whole samples and capped at the longest block the rate allows, as
    ans-denoise --frame-ms does. The input is followed by silence
    up to one whole block past its end, so that the last input sample comes
    out; sample i of the result belongs to sample i of the input.
    mode is "default" or "speech" (see Suppressor).
    """
    samples = check.samples("signal", signal)
    check.signal_layout(samples.shape)
    frames = samples if samples.ndim == 2 else samples[:, np.newaxis]
    count, channels = frames.shape
    frame_len = None
    if frame_ms is not None:
        frame_len = check.frame_plan(check.frame_ms(frame_ms), check.sample_rate(sample_rate))[0]
    with Suppressor(sample_rate, channels, depth_db, frame_len, workers=workers,
                    mode=mode) as engine:
        n = engine.frame_len
        blocks = -(-count // n) + 1
        buffer = np.zeros((blocks * n, channels), np.float32)
        buffer[:count] = frames
        engine._process_blocks(buffer, buffer)
    return buffer[n:n + count].astype(samples.dtype).reshape(samples.shape)
