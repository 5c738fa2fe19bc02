"""python -m ans denoise / plot on generated sound files."""

import os
import pty
import struct
import subprocess
import sys

import numpy as np
import pytest
import soundfile

import ans
from ans import plot
from conftest import noisy_signal, same_bits


def run(*args):
    return subprocess.run([sys.executable, "-m", "ans", *map(str, args)],
                          capture_output=True, text=True)


def png_size(path):
    header = path.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR"
    return struct.unpack(">II", header[16:24])


@pytest.mark.parametrize("rate, channels, subtype", [
    (48000, 2, "FLOAT"), (16000, 1, "PCM_16"), (44100, 3, "PCM_24")])
def test_denoise_writes_the_aligned_result_in_the_input_format(tmp_path, rate, channels, subtype):
    source, target = tmp_path / "noisy.wav", tmp_path / "clean.wav"
    soundfile.write(source, noisy_signal(rate, channels), rate, subtype=subtype)
    result = run("denoise", source, target, "--depth", -35)
    assert result.returncode == 0, result.stderr
    assert f"{channels} ch, {rate} Hz, frame " in result.stderr
    assert "depth -35 dB" in result.stderr and result.stdout == ""

    noisy, _ = soundfile.read(source, dtype="float32", always_2d=True)
    clean, clean_rate = soundfile.read(target, dtype="float32", always_2d=True)
    info = soundfile.info(target)
    assert (clean_rate, info.subtype, clean.shape) == (rate, subtype, noisy.shape)
    expected = ans.denoise(noisy, rate, -35.0)
    if subtype == "FLOAT":
        assert same_bits(clean, expected)
    else:  # rounded to the nearest step of the file's resolution
        bits = int(subtype[4:])
        assert np.max(np.abs(clean - expected)) <= 2.0 ** -bits


@pytest.mark.parametrize("arguments, status, message", [
    (["denoise", "{tmp}/in.wav", "{tmp}/out.wav", "--depth", "-100"], 2,
     "-100 dB is out of range (-90 to -3 dB; the depth is negative, e.g. -30 for 30 dB of "
     "suppression)"),
    (["denoise", "{tmp}/in.wav", "{tmp}/out.wav", "-d", "30"], 2,
     "30 dB is out of range (-90 to -3 dB; the depth is negative"),
    (["denoise", "{tmp}/in.wav", "{tmp}/out.wav", "--depth", "deep"], 2,
     "'deep' is not a number"),
    (["denoise", "{tmp}/in.wav", "{tmp}/out.wav", "--mode", "loud"], 2,
     "argument --mode: invalid choice: 'loud' (choose from 'default', 'speech')"),
    (["batch", "-o", "{tmp}/o", "--mode", "loud", "{tmp}/in.wav"], 2,
     "argument --mode: invalid choice: 'loud'"),
    (["denoise", "{tmp}/in.wav", "{tmp}/out.wav", "--frame-ms", "0"], 2,
     "0 is out of range (the frame length must be positive)"),
    (["denoise", "{tmp}/missing.wav", "{tmp}/out.wav"], 1,
     "ans: {tmp}/missing.wav: cannot open: No such file or directory"),
    (["denoise", "-", "{tmp}/out.wav"], 2,
     "ans: -: python -m ans denoise reads and writes files; for standard input and output "
     "use ans-denoise IN OUT (WAV on a pipe)"),
    (["denoise", "{tmp}/in.wav", "-"], 2, "ans: -: python -m ans denoise reads and writes files"),
    (["--library", "{tmp}/missing.so", "denoise", "{tmp}/in.wav", "{tmp}/out.wav"], 1,
     "ans: cannot load libans.so.0; tried:\n  the path given to load_library: {tmp}/missing.so"),
    (["plot", "{tmp}/in.wav", "{tmp}/other-rate.wav", "-o", "{tmp}/p.png"], 1,
     "is at 16000 Hz but {tmp}/other-rate.wav at 8000 Hz"),
    (["plot", "{tmp}/in.wav", "{tmp}/in.wav"], 2, "the following arguments are required: -o"),
])
def test_command_errors_are_reported_without_a_traceback(tmp_path, arguments, status, message):
    soundfile.write(tmp_path / "in.wav", noisy_signal(16000, 1, 0.1), 16000)
    soundfile.write(tmp_path / "other-rate.wav", noisy_signal(8000, 1, 0.1), 8000)
    result = run(*(a.format(tmp=tmp_path) for a in arguments))
    assert result.returncode == status
    assert message.format(tmp=tmp_path) in result.stderr
    assert "Traceback" not in result.stderr and not (tmp_path / "out.wav").exists()


def run_on_terminal(*args):
    """python -m ans with standard error on a pseudo-terminal: what it printed there."""
    leader, follower = pty.openpty()
    process = subprocess.Popen([sys.executable, "-m", "ans", *map(str, args)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=follower)
    os.close(follower)
    printed = b""
    while True:
        try:
            data = os.read(leader, 4096)
        except OSError:   # the terminal closed with the process
            break
        if not data:
            break
        printed += data
    os.close(leader)
    return process.wait(), printed.decode()


@pytest.mark.parametrize("quiet", [False, True])
def test_denoise_shows_progress_on_a_terminal_unless_quiet(tmp_path, quiet):
    rate = 8000
    source = tmp_path / "long.wav"
    soundfile.write(source, noisy_signal(rate, 2, seconds=400), rate, subtype="PCM_24")
    status, printed = run_on_terminal("denoise", *(["-q"] if quiet else []), source,
                                      tmp_path / "out.flac")
    assert status == 0, printed
    if quiet:
        assert printed == ""
    else:
        assert "%  " in printed and "x real time" in printed and " left" in printed, printed
        assert printed.count("\r[") >= 1 and "\r\x1b[K" in printed
        assert "long.wav -> " in printed.splitlines()[-1]
    # Not on a terminal: no bar, only the summary line.
    result = run("denoise", source, tmp_path / "out2.flac")
    assert "[" not in result.stderr and result.stderr.count("\n") == 1, result.stderr


@pytest.mark.parametrize("channels", [1, 2])
def test_plot_writes_a_picture_of_the_expected_size(tmp_path, channels):
    rate = 16000
    noisy = noisy_signal(rate, channels, seconds=1.0)
    soundfile.write(tmp_path / "noisy.wav", noisy, rate)
    soundfile.write(tmp_path / "clean.wav", ans.denoise(noisy, rate), rate)
    result = run("plot", tmp_path / "noisy.wav", tmp_path / "clean.wav",
                 "-o", tmp_path / "picture.png", "--title", "test")
    assert result.returncode == 0, result.stderr
    assert png_size(tmp_path / "picture.png") == (plot.WIDTH_PX, plot.HEIGHT_PX)


def test_spectrogram_and_level_are_in_db_of_full_scale():
    rate = 16000
    t = np.arange(rate) / rate
    sine = np.sin(2 * np.pi * 1000 * t)
    spectrum, size, _ = plot.spectrogram_db(sine, rate)
    peak_bin = np.unravel_index(np.argmax(spectrum), spectrum.shape)[0]
    assert peak_bin * rate / size == pytest.approx(1000, abs=rate / size)
    assert np.max(spectrum) == pytest.approx(0.0, abs=0.1)
    times, level = plot.level_db(sine, rate)
    assert len(times) == 100 and times[-1] < 1.0
    assert np.allclose(level, 10 * np.log10(0.5), atol=0.01)
