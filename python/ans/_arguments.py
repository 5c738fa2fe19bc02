"""Checks of the engine's arguments, done before the library sees them."""

import math
import numbers

import numpy as np

from ._limits import (DEFAULT_FRAME_MS, DEPTH_MAX_DB, DEPTH_MIN_DB, INT32_MAX, MAX_SAMPLE_RATE,
                      MODES, max_frame_len)


def frame_plan(frame_ms, sample_rate):
    """(samples, notice): frame_ms at sample_rate rounded to whole samples
    (halves away from zero), at least one, at most what the rate allows, as
    ansFrameLenForMs in ans.h (a test compares the two); notice says what
    changed, else it is empty."""
    exact = sample_rate * frame_ms / 1000.0
    longest = max_frame_len(sample_rate)
    if exact > longest:
        return longest, (f"frame {frame_ms:.3g} ms is longer than the {longest} samples "
                         f"allowed at {sample_rate} Hz; using {longest} samples "
                         f"({1000.0 * longest / sample_rate:.3g} ms)")
    whole = math.floor(exact)
    samples = whole + 1 if exact - whole >= 0.5 else whole
    if samples < 1:
        return 1, (f"frame {frame_ms:.3g} ms is shorter than one sample at "
                   f"{sample_rate} Hz; using 1 sample")
    return samples, ""


def default_frame_len(sample_rate):
    """The default block (ANS_DEFAULT_FRAME_MS), as frame_plan rounds and caps it."""
    return frame_plan(DEFAULT_FRAME_MS, sample_rate)[0]


def _integer(name, value, low, high, where=""):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer from {low} to {high}{where}, "
                        f"got {value!r}")
    value = int(value)
    if not low <= value <= high:
        raise ValueError(f"{name} must be from {low} to {high}{where}, got {value}")
    return value


def sample_rate(value):
    return _integer("sample_rate", value, 1, MAX_SAMPLE_RATE, " Hz")


def channels(value, frame_len):
    return _integer("channels", value, 1, INT32_MAX // frame_len,
                    f" for frame_len {frame_len}")


def frame_len(value, rate):
    if value is None:
        return default_frame_len(rate)
    return _integer("frame_len", value, 1, max_frame_len(rate), f" at {rate} Hz")


MODE_NAMES = " or ".join(repr(name) for name in MODES)


def mode(value):
    """A mode by its name ("default" or "speech"); returns the name."""
    if not isinstance(value, str):
        raise TypeError(f"mode must be {MODE_NAMES}, got {value!r}")
    if value not in MODES:
        raise ValueError(f"mode must be {MODE_NAMES}, got {value!r}")
    return value


BITS = ("16", "24", "32", "float")   # the output sample formats, as ans-denoise --bits


def bits(value):
    """An output sample format by its --bits name, or None for the input's."""
    if value is not None and value not in BITS:
        raise ValueError(f"bits must be one of {', '.join(BITS)}, got {value!r}")
    return value


DEPTH_RANGE = (f"{DEPTH_MIN_DB:g} to {DEPTH_MAX_DB:g} dB; the depth is negative, "
               "e.g. -30 for 30 dB of suppression")


def depth_in_range(value):
    """Whether the depth, as the library gets it (a 32-bit float), is in the range."""
    with np.errstate(over="ignore"):
        return DEPTH_MIN_DB <= float(np.float32(value)) <= DEPTH_MAX_DB


def depth_db(value):
    """A depth a person gave: refused outside the range rather than clamped."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"depth_db must be a number ({DEPTH_RANGE}), got {value!r}")
    value = float(value)
    if not depth_in_range(value):   # NaN included
        raise ValueError(f"depth_db must be from {DEPTH_RANGE}, got {value:g}")
    return value


def frame_ms(value):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"frame_ms must be a positive number of milliseconds, got {value!r}")
    value = float(value)
    if not (math.isfinite(value) and value > 0):
        raise ValueError(f"frame_ms must be a positive number of milliseconds, got {value}")
    return value


def workers(value):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"workers must be True or False, got {value!r}")
    return bool(value)


def samples(name, value):
    """value as an ndarray of floating-point samples.

    Integer samples are refused rather than converted: their scale (32768
    for 16 bits, 2**31 for 32) is the caller's to know, and the engine works
    at full scale 1.
    """
    array = np.asarray(value)
    if array.dtype.kind != "f":
        raise TypeError(f"{name} must hold floating-point samples (full scale 1.0), "
                        f"got dtype {array.dtype}; scale integer samples first, "
                        "e.g. x / 32768 for 16-bit")
    return array


def signal_layout(shape):
    """Refuses shapes other than (samples,) and (samples, channels).

    More channels than samples is taken for a channels-first array, refused
    before an engine with that many channels is allocated.
    """
    if len(shape) not in (1, 2) or len(shape) == 2 and shape[1] == 0:
        raise ValueError("signal must have shape (samples,) or (samples, channels) "
                         f"with channels >= 1, got {shape}")
    if len(shape) == 2 and 0 < shape[0] < shape[1]:
        raise ValueError(f"signal has shape {shape}: more channels ({shape[1]}) than "
                         f"samples ({shape[0]}); the layout is (samples, channels), so "
                         "pass signal.T for a channels-first array")
