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
    mode: str = "default"  # ans's mode: default or speech

    @property
    def family(self):
        """What the pictures colour alike: each ans mode, each peer."""
        return f"ans {self.mode}" if self.kind == "ans" else self.label.split()[0]


DEPTHS = ("-6", "-12", "-20", "-30")
MODES = ("default", "speech")


def ans(depth, mode="default", suffix=""):
    name = "ans" if mode == "default" else f"ans {mode}"
    return System("ans", depth, f"{name} {depth} dB{suffix}", mode)


ANS = tuple(ans(d) for d in DEPTHS)
ANS_SPEECH = tuple(ans(d, "speech") for d in DEPTHS)
PEERS = (System("speex", "-15", "SpeexDSP -15 dB"), System("speex", "-30", "SpeexDSP -30 dB"),
         System("webrtc", "moderate", "WebRTC moderate"), System("webrtc", "high", "WebRTC high"),
         System("webrtc", "veryhigh", "WebRTC very high"))
SYSTEMS = ANS + ANS_SPEECH + PEERS
DEFAULT_ANS = ANS[2]
SPEECH_ANS = ANS_SPEECH[2]
# The peer whose noise attenuation ans is matched to, in both modes.
MATCH_PEER = PEERS[1]


class Runner:
    """Puts signals through ans-quality-runner and aligns the result."""

    def __init__(self, path):
        self.path = path
        self.available = tuple(s for s in SYSTEMS if self.accepts(s))

    def accepts(self, system):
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
            subprocess.run(self.command(system, rate, signal.shape[1], block, src, dst), check=True,
                           stderr=subprocess.DEVNULL)
            return np.fromfile(dst, np.float32).astype(np.float64).reshape(-1, signal.shape[1])

    def command(self, system, rate, channels, block, src, dst):
        mode = ["--mode", system.mode] if system.mode != "default" else []
        return [self.path, *mode, system.kind, system.setting, str(rate), str(channels), str(block), src, dst]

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
