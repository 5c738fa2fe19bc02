"""Reading, denoising and writing sound files (needs the soundfile module)."""

try:
    import soundfile
except ImportError as error:  # only these helpers need it
    raise ImportError("sound files need the soundfile module "
                      "(Debian: python3-soundfile)") from error

import numpy as np

from .whole_signal import denoise


def read(path):
    """Returns (samples, sample_rate): float32 of shape (frames, channels)."""
    samples, rate = soundfile.read(path, dtype="float32", always_2d=True)
    return samples, rate


def denoise_file(source, target, depth_db=-20.0, workers=False):
    """Denoises the file source into target, keeping its format and length.

    Integer formats are clipped to full scale on writing.
    Returns (frames, channels, sample_rate) of the file.
    """
    info = soundfile.info(source)
    samples, rate = read(source)
    clean = denoise(samples, rate, depth_db, workers)
    soundfile.write(target, np.ascontiguousarray(clean), rate,
                    subtype=info.subtype, format=info.format)
    return samples.shape[0], samples.shape[1], rate
