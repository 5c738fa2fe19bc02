"""Real-time noise suppression for numpy audio, through libans.

    import ans
    clean = ans.denoise(noisy, 48000, depth_db=-30.0)

    with ans.Suppressor(48000, 2) as engine:   # block by block, one block late
        for block in blocks:                   # shape (480, 2), float32
            out = engine.process(block)
"""

from ._library import LibraryNotFoundError, load_library
from ._version import VERSION as __version__
from .suppressor import Suppressor
from .whole_signal import denoise

__all__ = ["LibraryNotFoundError", "Suppressor", "denoise", "load_library"]
