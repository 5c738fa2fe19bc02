"""Shared fixtures: generated test signals and the programs to compare with."""

import os
import subprocess

import numpy as np
import pytest

import ans._library


def noisy_signal(rate, channels, seconds=0.5, seed=0):
    """Tones that come and go over steady hiss and hum, float32 (frames, channels).

    The length is deliberately not a multiple of any block length.
    """
    rng = np.random.default_rng(seed)
    count = int(rate * seconds) + 37
    t = np.arange(count) / rate
    bursts = (np.sin(2 * np.pi * 3 * t) > 0.2).astype(float)
    voice = 0.3 * bursts * np.sin(2 * np.pi * min(440.0, rate / 5) * t * (1 + 0.1 * t))
    hum = 0.05 * np.sin(2 * np.pi * 50 * t)
    columns = [voice + hum + 0.05 * rng.standard_normal(count) for _ in range(channels)]
    return np.stack(columns, axis=1).astype(np.float32)


def same_bits(a, b):
    """Equal shape and bit-identical float32 values (-0.0 and NaN included)."""
    a, b = np.asarray(a, np.float32), np.asarray(b, np.float32)
    return a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32))


def program(variable):
    """The path in an environment variable set by the CMake test, else skip."""
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (run through ctest)")
    return path


@pytest.fixture
def reference(tmp_path):
    """Runs the C reference program: (signal, rate, frame_len, depth[, block, depth2])."""
    path = program("ANS_REFERENCE")

    def run(signal, rate, frame_len, depth, switch=()):
        source, target = tmp_path / "in.f32", tmp_path / "out.f32"
        np.ascontiguousarray(signal, np.float32).tofile(source)
        subprocess.run([path, str(source), str(target), str(rate), str(signal.shape[1]),
                        str(frame_len), repr(depth), *map(repr, switch)], check=True)
        return np.fromfile(target, np.float32).reshape(signal.shape)
    return run


@pytest.fixture
def library_calls(monkeypatch):
    """Counts the calls of ansInit and ansRelease made through the binding."""
    lib = ans._library.library()
    calls = {"ansInit": 0, "ansRelease": 0}

    def counting(name):
        real = getattr(lib, name)

        def call(*args):
            calls[name] += 1
            return real(*args)
        return call
    for name in calls:
        monkeypatch.setattr(lib, name, counting(name))
    return calls
