"""The systems compared, run as black boxes through ans-quality-runner, and
the alignment of what they return with what went in."""

import os
import subprocess
import tempfile
from dataclasses import dataclass
from functools import lru_cache

import numpy as np

from . import corpus


@dataclass(frozen=True)
class System:
    kind: str      # ans, speex or webrtc
    setting: str   # depth in dB, or the peer's level
    label: str


ANS = tuple(System("ans", d, f"ans {d} dB") for d in ("-6", "-12", "-20", "-30"))
PEERS = (System("speex", "-15", "SpeexDSP -15 dB"), System("speex", "-30", "SpeexDSP -30 dB"),
         System("webrtc", "moderate", "WebRTC moderate"), System("webrtc", "high", "WebRTC high"),
         System("webrtc", "veryhigh", "WebRTC very high"))
SYSTEMS = ANS + PEERS
DEFAULT_ANS = ANS[2]


class Runner:
    """Puts signals through ans-quality-runner and aligns the result."""

    def __init__(self, path):
        self.path = path
        self.available = tuple(s for s in SYSTEMS if self._accepts(s))

    def _accepts(self, system):
        try:
            self._raw(system, np.zeros((4800, 1)), 48000, 480)
            return True
        except subprocess.CalledProcessError:
            return False

    @lru_cache(maxsize=None)
    def largest_block(self, rate):
        return int(subprocess.run([self.path, "largest", str(rate)], check=True,
                                  capture_output=True, text=True).stdout)

    @lru_cache(maxsize=None)
    def block(self, rate, block_s=0.01):
        """Samples per block of block_s, by ans's own block rule (rounded to
        the nearest sample, capped at the longest ans takes)."""
        return int(subprocess.run([self.path, "block", str(rate), repr(block_s * 1000.0)],
                                  check=True, capture_output=True, text=True).stdout)

    def _raw(self, system, signal, rate, block):
        with tempfile.TemporaryDirectory() as tmp:
            src, dst = os.path.join(tmp, "in.f32"), os.path.join(tmp, "out.f32")
            np.ascontiguousarray(signal, np.float32).tofile(src)
            subprocess.run([self.path, system.kind, system.setting, str(rate), str(signal.shape[1]),
                            str(block), src, dst], check=True, stderr=subprocess.DEVNULL)
            return np.fromfile(dst, np.float32).astype(np.float64).reshape(-1, signal.shape[1])

    @lru_cache(maxsize=None)
    def delay(self, system, rate, block):
        """The delay of a system in samples, found once per configuration as
        the lag of best correlation between clean recorded voice and its
        output (what any suppressor passes best)."""
        x = corpus.speech("voice", rate)
        y = self._raw(system, x[:, np.newaxis], rate, block)[:, 0]
        part = slice(int(corpus.LEAD_S * rate), len(x))
        lags = range(0, 4 * block + 1)
        return max(lags, key=lambda lag: np.dot(x[part], y[part.start + lag:part.stop + lag]))

    def run(self, system, signal, rate, block):
        """The system's output aligned sample for sample with signal."""
        lag = self.delay(system, rate, block)
        return self._raw(system, signal, rate, block)[lag:lag + len(signal)]
