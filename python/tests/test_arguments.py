"""Bad arguments are refused with a message naming them, before libans is called;
a missing library is reported with every place searched."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import ans
import ans._arguments as check
import ans._limits as limits
from conftest import program

SUPPRESSOR_CASES = [  # keyword arguments, exception, message
    (dict(sample_rate=0), ValueError, r"sample_rate must be from 1 to 10737418 Hz, got 0"),
    (dict(sample_rate=10737419), ValueError, r"sample_rate must be from 1 to 10737418 Hz"),
    (dict(sample_rate=48000.0), TypeError, r"sample_rate must be an integer from 1 to 10737418"),
    (dict(sample_rate="48000"), TypeError, r"sample_rate must be an integer"),
    (dict(sample_rate=True), TypeError, r"sample_rate must be an integer"),
    (dict(channels=0), ValueError, r"channels must be from 1 to \d+ for frame_len 480, got 0"),
    (dict(channels=2**31 // 480 + 1), ValueError, r"channels must be from 1 to 4473924 for"),
    (dict(channels=None), TypeError, r"channels must be an integer from 1 to"),
    (dict(frame_len=0), ValueError, r"frame_len must be from 1 to 512 at 48000 Hz, got 0"),
    (dict(frame_len=513), ValueError, r"frame_len must be from 1 to 512 at 48000 Hz, got 513"),
    (dict(sample_rate=16000, frame_len=257), ValueError, r"frame_len must be from 1 to 256 at 16000"),
    (dict(sample_rate=8000, frame_len=129), ValueError, r"frame_len must be from 1 to 128 at 8000"),
    (dict(frame_len=160.0), TypeError, r"frame_len must be an integer from 1 to 512"),
    (dict(depth_db=-90.5), ValueError, r"depth_db must be from -90 to -3 dB; the depth is "
                                        r"negative, e.g. -30 for 30 dB of suppression, got -90.5"),
    (dict(depth_db=-2), ValueError, r"depth_db must be from -90 to -3 dB; .*, got -2$"),
    (dict(depth_db=30), ValueError, r"depth_db must be from -90 to -3 dB; the depth is negative"),
    (dict(depth_db=1e300), ValueError, r"depth_db must be from -90 to -3 dB; .*, got 1e\+300"),
    (dict(depth_db=float("nan")), ValueError, r"depth_db must be from -90 to -3 dB; .*, got nan"),
    (dict(depth_db="-20"), TypeError, r"depth_db must be a number \(-90 to -3 dB; the depth is"),
    (dict(depth_db=None), TypeError, r"depth_db must be a number"),
    (dict(workers=1), TypeError, r"workers must be True or False, got 1"),
    (dict(workers="yes"), TypeError, r"workers must be True or False"),
    (dict(mode="loud"), ValueError, r"mode must be 'default' or 'speech', got 'loud'"),
    (dict(mode="Speech"), ValueError, r"mode must be 'default' or 'speech'"),
    (dict(mode=1), TypeError, r"mode must be 'default' or 'speech', got 1"),
]


@pytest.fixture
def no_library_calls(library_calls):
    yield
    assert library_calls == {"ansInit": 0, "ansRelease": 0}


@pytest.mark.parametrize("changes, error, message", SUPPRESSOR_CASES)
def test_bad_suppressor_arguments(no_library_calls, changes, error, message):
    arguments = dict(sample_rate=48000, channels=2) | changes
    with pytest.raises(error, match=message):
        ans.Suppressor(**arguments)


@pytest.mark.parametrize("changes, error, message", [
    c for c in SUPPRESSOR_CASES if set(c[0]) <= {"sample_rate", "depth_db", "workers", "mode"}] + [
    (dict(frame_ms=0), ValueError, r"frame_ms must be a positive number of milliseconds, got 0"),
    (dict(frame_ms=float("nan")), ValueError, r"frame_ms must be a positive number"),
    (dict(frame_ms="10"), TypeError, r"frame_ms must be a positive number of milliseconds"),
    (dict(frame_ms=10, sample_rate=0), ValueError, r"sample_rate must be from 1 to 10737418 Hz"),
])
def test_bad_denoise_arguments(no_library_calls, changes, error, message):
    arguments = dict(signal=np.zeros((100, 2)), sample_rate=48000) | changes
    with pytest.raises(error, match=message):
        ans.denoise(**arguments)


@pytest.mark.parametrize("signal, error, message", [
    (np.zeros(100, np.int16), TypeError, r"signal must hold floating-point samples \(full scale "
                                         r"1.0\), got dtype int16; scale integer samples first"),
    (np.zeros((2, 568217), np.float32), ValueError,
     r"signal has shape \(2, 568217\): more channels \(568217\) than samples \(2\); the layout "
     r"is \(samples, channels\), so pass signal.T for a channels-first array"),
    (np.zeros((1, 2)), ValueError, r"more channels \(2\) than samples \(1\)"),
    (np.zeros(100, complex), TypeError, r"signal must hold floating-point samples"),
    ("noise", TypeError, r"signal must hold floating-point samples"),
    (np.zeros((10, 2, 2)), ValueError, r"signal must have shape \(samples,\) or \(samples, channels\)"),
    (np.zeros((10, 0)), ValueError, r"with channels >= 1, got \(10, 0\)"),
])
def test_bad_signals(no_library_calls, signal, error, message):
    with pytest.raises(error, match=message):
        ans.denoise(signal, 16000)


def test_depth_setter_refuses_bad_values_and_keeps_the_old_one(library_calls):
    with ans.Suppressor(16000, 1, -20.0) as engine:
        for value, error in ((-1.0, ValueError), (float("inf"), ValueError), ("x", TypeError)):
            with pytest.raises(error, match="depth_db must be"):
                engine.depth_db = value
        assert engine.depth_db == -20.0


def test_mode_setter_refuses_bad_values_and_keeps_the_old_one():
    with ans.Suppressor(16000, 1, mode="speech") as engine:
        for value, error in (("loud", ValueError), (0, TypeError), (None, TypeError)):
            with pytest.raises(error, match="mode must be"):
                engine.mode = value
        assert engine.mode == "speech"


def read_only(array):
    array.setflags(write=False)
    return array


@pytest.mark.parametrize("block, out, error, message", [
    (np.zeros(100), None, ValueError, r"block must have shape \(160, 2\) or \(320,\), got \(100,\)"),
    (np.zeros((2, 160)), None, ValueError, r"block must have shape \(160, 2\) or \(320,\)"),
    (np.zeros(320, complex), None, TypeError, r"block must hold floating-point samples"),
    (["a"] * 320, None, TypeError, r"block must hold floating-point samples"),
    (np.zeros(320, np.int16), None, TypeError, r"block must hold floating-point samples \(full "
                                               r"scale 1.0\), got dtype int16; scale integer"),
    ([0] * 320, None, TypeError, r"block must hold floating-point samples .*, got dtype int64"),
    (np.zeros(320), np.zeros(320), TypeError, r"out must be a numpy array of dtype float32, got dtype float64"),
    (np.zeros(320), [0.0] * 320, TypeError, r"out must be a numpy array of dtype float32, got list"),
    (np.zeros(320), np.zeros(321, np.float32), ValueError, r"out must have shape \(160, 2\) or \(320,\)"),
    (np.zeros(320), np.zeros((160, 4), np.float32)[:, :2], ValueError, r"out must be a writeable, C-contiguous"),
    (np.zeros(320), read_only(np.zeros(320, np.float32)), ValueError, r"out must be a writeable"),
])
def test_bad_blocks(block, out, error, message):
    with ans.Suppressor(16000, 2) as engine:
        with pytest.raises(error, match=message):
            engine.process(block, out=out)


def run_python(code, **env):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("ANS_LIBRARY", "LD_LIBRARY_PATH")} | env
    return subprocess.run([sys.executable, "-c", code], env=environment,
                          capture_output=True, text=True)


def test_library_not_found_lists_every_place_tried(tmp_path):
    package = tmp_path / "ans"
    shutil.copytree(os.path.dirname(ans.__file__), package,
                    ignore=shutil.ignore_patterns("libans.so*", "__pycache__"))
    result = run_python("import ans; ans.Suppressor(16000, 1)", PYTHONPATH=str(tmp_path))
    if result.returncode == 0:
        pytest.skip("a libans.so.0 is installed on the system's library path")
    assert "LibraryNotFoundError: cannot load libans.so.0; tried:" in result.stderr
    assert f"next to the package: {package}/libans.so.0 (no such file)" in result.stderr
    assert (f"the checkout's build tree: {tmp_path.parent}/build/src/libans.so.0 "
            "(no such file)") in result.stderr
    assert "the system's library path: libans.so.0 (" in result.stderr
    assert "set ANS_LIBRARY to its path" in result.stderr


def test_a_named_library_is_the_only_one_tried(tmp_path):
    missing, not_a_library = tmp_path / "missing.so", tmp_path / "text.so"
    not_a_library.write_text("not a shared object")
    result = run_python("import ans; ans.denoise([0.0], 8000)", ANS_LIBRARY=str(missing))
    assert f"  ANS_LIBRARY: {missing} (no such file)\nBuild" in result.stderr
    with pytest.raises(ans.LibraryNotFoundError,
                       match=rf"the path given to load_library: {not_a_library} \(.*\)\n"
                             "Build the library"):
        ans.load_library(not_a_library)


def test_an_explicit_path_wins_over_the_environment(tmp_path):
    library = os.environ["ANS_LIBRARY"]
    code = f"import ans; ans.load_library({library!r}); print(ans.denoise([0.5], 8000))"
    result = run_python(code, ANS_LIBRARY=str(tmp_path / "missing.so"))
    assert result.returncode == 0, result.stderr


def test_library_next_to_the_package_is_found(tmp_path):
    shutil.copytree(os.path.dirname(ans.__file__), tmp_path / "ans",
                    ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(os.environ["ANS_LIBRARY"], tmp_path / "ans" / "libans.so.0")
    code = "import ans, ans._library as l; ans.denoise([0.5], 8000); print(l.library()._name)"
    result = run_python(code, PYTHONPATH=str(tmp_path))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(tmp_path / "ans" / "libans.so.0")


def test_limits_are_the_headers():
    header = (Path(__file__).parents[2] / "include" / "ans.h").read_text()
    defined = dict(re.findall(r"^#define (ANS_\w+)(?:\(\w+\))?\s+(.+?)\s*$",
                              header.replace("\\\n", " "), re.MULTILINE))
    number = lambda name: float(defined[name].strip("()").rstrip("f"))   # noqa: E731
    assert number("ANS_DEPTH_MIN_DB") == limits.DEPTH_MIN_DB
    assert number("ANS_DEPTH_MAX_DB") == limits.DEPTH_MAX_DB
    assert number("ANS_DEPTH_DEFAULT_DB") == limits.DEPTH_DEFAULT_DB
    assert number("ANS_DEFAULT_FRAME_MS") == limits.DEFAULT_FRAME_MS
    assert number("ANS_MAX_SAMPLE_RATE") == limits.MAX_SAMPLE_RATE
    # ((sampleRate) == 8000 ? 128 : (sampleRate) == 16000 ? 256 : 512)
    frame = defined["ANS_MAX_FRAME_LEN"]
    special = {int(rate): int(n) for rate, n in re.findall(r"== (\d+) \? (\d+)", frame)}
    other = int(re.search(r": (\d+)\)$", frame).group(1))
    assert special and all(limits.max_frame_len(r) == n for r, n in special.items())
    assert all(limits.max_frame_len(r) == other for r in (1, 11025, 44100, 48000, 96000))
    assert limits.MAX_SAMPLE_RATE == limits.INT32_MAX // 200
    assert limits.MODES == {defined["ANS_MODE_DEFAULT_NAME"].strip('"'): int(defined["ANS_MODE_DEFAULT"]),
                            defined["ANS_MODE_SPEECH_NAME"].strip('"'): int(defined["ANS_MODE_SPEECH"])}
    assert limits.MODE_DEFAULT == defined["ANS_MODE_DEFAULT_NAME"].strip('"')


def test_block_rule_is_the_headers():
    """frame_plan rounds and caps as ansFrameLenForMs in ans.h does, halves
    and the caps included (22050 Hz: 220.5 samples give 221)."""
    path = program("ANS_REFERENCE")
    cases = [(rate, ms) for rate in (1, 8000, 11025, 16000, 22050, 44100, 48000, 51200, 96000,
                                     192000, limits.MAX_SAMPLE_RATE)
             for ms in (0.01, 0.05, 1.0, 2.0, 2.5, 5.0, 10.0, 16.0, 32.0, 1000.0)]
    cases += [(100, 5.0), (300, 5.0), (1000, 0.5), (1000, 0.4999999), (1000, 1.5), (2, 250.0)]
    for rate, ms in cases:
        header = int(subprocess.run([path, "block", str(rate), repr(ms)], check=True,
                                    capture_output=True, text=True).stdout)
        assert check.frame_plan(ms, rate)[0] == header, (rate, ms)
