"""python -m ans denoise never destroys a file: not the input, not a target it
could not finish; it streams, and the output's format follows its name."""

import os
import resource
import signal
import subprocess
import sys
import threading
import time
import tracemalloc

import numpy as np
import pytest
import soundfile

from ans.files import denoise_file
from conftest import noisy_signal


def run(*args, **options):
    return subprocess.run([sys.executable, "-m", "ans", *map(str, args)],
                          capture_output=True, text=True, **options)


def listing(directory):
    return sorted(os.listdir(directory))


def same_file_aliases(tmp_path):
    """Other names of tmp/in.wav: (description, name); the command runs in tmp."""
    os.symlink("in.wav", tmp_path / "symlink.wav")
    os.link(tmp_path / "in.wav", tmp_path / "hardlink.wav")
    (tmp_path / "sub").mkdir()
    return [("the same name", "in.wav"), ("./", "./in.wav"),
            ("through a directory", "sub/../in.wav"), ("absolute", str(tmp_path / "in.wav")),
            ("a symbolic link", "symlink.wav"), ("a hard link", "hardlink.wav")]


def test_the_input_is_never_overwritten_through_any_of_its_names(tmp_path):
    soundfile.write(tmp_path / "in.wav", noisy_signal(16000, 1, 0.2), 16000, subtype="PCM_16")
    original = (tmp_path / "in.wav").read_bytes()
    for how, name in same_file_aliases(tmp_path):
        before = listing(tmp_path)
        for source in ("in.wav", "symlink.wav"):
            result = run("denoise", source, name, cwd=tmp_path)
            assert result.returncode == 2, (how, source, result.stderr)
            assert f"ans: {name}: is the input file itself; refusing to overwrite it" \
                in result.stderr, how
            assert (tmp_path / "in.wav").read_bytes() == original, how
            assert listing(tmp_path) == before, how


@pytest.mark.parametrize("name", ["out.wav", "out.flac", "out.ogg", "out.opus", "out.mp3",
                                  "out.aiff"])
def test_a_write_that_fails_leaves_the_old_target_and_no_temporary(tmp_path, name):
    """A full disk, as far as the process can tell: a file size limit stepped
    across the size of the complete output."""
    soundfile.write(tmp_path / "in.wav", noisy_signal(48000, 2, 2.0), 48000, subtype="PCM_16")
    assert run("denoise", "in.wav", name, cwd=tmp_path).returncode == 0
    size = (tmp_path / name).stat().st_size
    (tmp_path / name).write_bytes(b"the old target")
    before = listing(tmp_path)
    for limit in (size // 2, size - 200, size - 1, size):
        def file_size_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        result = run("denoise", "in.wav", name, cwd=tmp_path, preexec_fn=file_size_limit)
        assert "Traceback" not in result.stderr
        if limit < size:
            assert result.returncode == 1, (limit, size, result.stderr)
            last = result.stderr.splitlines()[-1]
            assert last.startswith(f"ans: {name}: cannot "), last
            assert listing(tmp_path) == before
            assert (tmp_path / name).read_bytes() == b"the old target"
        else:
            assert result.returncode == 0, (limit, result.stderr)
            assert (tmp_path / name).stat().st_size == size


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM])
def test_an_interrupt_discards_the_output(tmp_path, signum):
    rate = 48000
    long_noise = 0.1 * np.random.default_rng(0).standard_normal((rate * 120, 1))
    soundfile.write(tmp_path / "in.wav", long_noise.astype(np.float32), rate, subtype="FLOAT")
    (tmp_path / "out.wav").write_bytes(b"the old target")
    before = listing(tmp_path)
    process = subprocess.Popen([sys.executable, "-m", "ans", "denoise", "in.wav", "out.wav"],
                               cwd=tmp_path, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while not any(name.endswith(".tmp") for name in os.listdir(tmp_path)):
        assert process.poll() is None and time.monotonic() < deadline, "no temporary seen"
        time.sleep(0.005)
    process.send_signal(signum)
    _, errors = process.communicate(timeout=60)
    assert process.returncode == 130, errors
    assert errors.strip().endswith("ans: interrupted; nothing written")
    assert "Traceback" not in errors
    assert listing(tmp_path) == before
    assert (tmp_path / "out.wav").read_bytes() == b"the old target"


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM])
def test_an_interrupt_wins_over_a_stalled_pipe(tmp_path, signum):
    soundfile.write(tmp_path / "whole.wav", noisy_signal(48000, 2, 2.0), 48000)
    head = (tmp_path / "whole.wav").read_bytes()[:100000]   # the header, then a stall
    os.mkfifo(tmp_path / "in.wav")
    done = threading.Event()

    def stalling_writer():
        with open(tmp_path / "in.wav", "wb") as pipe:
            pipe.write(head)
            pipe.flush()
            done.wait(60)
    writer = threading.Thread(target=stalling_writer)
    writer.start()
    try:
        process = subprocess.Popen([sys.executable, "-m", "ans", "denoise", "in.wav",
                                    "out.wav"], cwd=tmp_path, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 30
        while not any(name.endswith(".tmp") for name in os.listdir(tmp_path)):
            assert process.poll() is None and time.monotonic() < deadline, "no temporary seen"
            time.sleep(0.005)
        time.sleep(0.2)   # blocked in the read now
        process.send_signal(signum)
        try:
            _, errors = process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            pytest.fail("the interrupt waited for the pipe")
    finally:
        done.set()
        writer.join()
    assert process.returncode == 130, errors
    assert listing(tmp_path) == ["in.wav", "whole.wav"]


@pytest.mark.parametrize("rate, channels, seconds", [
    (48000, 2, 30),     # 11 MB of float32 samples
    (48000, 256, 1)])   # 49 MB, 0.5 MB in each block
def test_a_long_file_is_streamed_in_constant_memory(tmp_path, rate, channels, seconds):
    noise = 0.1 * np.random.default_rng(3).standard_normal((rate * seconds, channels))
    soundfile.write(tmp_path / "long.wav", noise.astype(np.float32), rate, subtype="FLOAT")
    del noise
    tracemalloc.start()
    try:
        result = denoise_file(tmp_path / "long.wav", tmp_path / "clean.wav")
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert result.frames == rate * seconds
    assert soundfile.info(tmp_path / "clean.wav").frames == rate * seconds
    block_bytes = 480 * channels * 4
    assert peak < max(1_000_000, 8 * block_bytes), f"{peak} bytes held at once"


@pytest.mark.parametrize("name, major, subtype", [
    ("out.flac", "FLAC", "PCM_16"), ("out.wav", "WAV", "PCM_16"), ("out.ogg", "OGG", "VORBIS"),
    ("out.opus", "OGG", "OPUS"), ("out.aif", "AIFF", "PCM_16"), ("OUT.W64", "W64", "PCM_16"),
    ("out.caf", "CAF", "PCM_16")])
@pytest.mark.parametrize("source", ["in.flac", "in.ogg"])
def test_the_output_format_follows_the_output_name(tmp_path, source, name, major, subtype):
    signal_in = noisy_signal(48000, 2, 0.3)
    soundfile.write(tmp_path / "in.flac", signal_in, 48000, subtype="PCM_16")
    soundfile.write(tmp_path / "in.ogg", signal_in, 48000)
    result = run("denoise", source, name, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    info = soundfile.info(tmp_path / name)
    expected_subtype = subtype
    if source == "in.ogg" and major not in ("OGG",):   # decoded Vorbis: nearest PCM/float
        expected_subtype = info.subtype
        assert expected_subtype in ("FLOAT", "PCM_24", "PCM_16")
    assert (info.format, info.subtype) == (major, expected_subtype)
    assert info.frames == soundfile.info(tmp_path / source).frames


@pytest.mark.parametrize("name, subtype, bits", [
    ("x.wav", "PCM_16", 16), ("x.flac", "PCM_16", 16), ("x.wav", "PCM_24", 24),
    ("x.flac", "PCM_24", 24), ("x.wav", "PCM_U8", 8), ("x.aiff", "PCM_S8", 8),
    ("x.flac", "PCM_S8", 8)])
def test_integer_output_is_the_float_output_rounded_to_nearest(tmp_path, name, subtype, bits):
    rate = 16000
    soundfile.write(tmp_path / ("in" + name[1:]), noisy_signal(rate, 2, 0.5), rate,
                    subtype=subtype)
    for target, extra in (("float.wav", ["--float"]), ("out" + name[1:], [])):
        result = run("denoise", "in" + name[1:], target, *extra, cwd=tmp_path)
        assert result.returncode == 0, result.stderr
    floats, _ = soundfile.read(tmp_path / "float.wav", dtype="float32")
    stored, _ = soundfile.read(tmp_path / ("out" + name[1:]), dtype="int32")
    assert soundfile.info(tmp_path / ("out" + name[1:])).subtype == subtype
    scale = 2.0 ** (bits - 1)
    steps = np.clip(np.rint(floats.astype(np.float64) * scale), -scale, scale - 1)
    assert np.array_equal(stored, steps.astype(np.int32) << (32 - bits))
    assert np.mean(np.modf(np.abs(floats) * scale)[0] > 0.5) > 0.3   # rounding down differs


@pytest.mark.parametrize("name", ["cut.flac", "cut.wav"])
def test_an_input_that_cannot_be_read_to_its_end_is_a_failure(tmp_path, name):
    soundfile.write(tmp_path / name, noisy_signal(16000, 1, 1.0), 16000, subtype="PCM_16")
    data = (tmp_path / name).read_bytes()
    (tmp_path / name).write_bytes(data[:len(data) * 6 // 10])
    for options, kept in (([], False), (["-q"], False), (["--partial"], True)):
        result = run("denoise", name, "out.wav", *options, cwd=tmp_path)
        assert result.returncode == 1, (options, result.stderr)
        last = result.stderr.splitlines()[-1]
        assert last.startswith(f"ans: {name}: "), last
        assert last.endswith("; out.wav holds those frames" if kept else
                             "; nothing written (--partial keeps what could be read)"), last
        assert (tmp_path / "out.wav").exists() == kept
        assert not any(p.name.endswith(".tmp") for p in tmp_path.iterdir())


def test_empty_inputs_give_an_empty_file_or_a_clear_error(tmp_path):
    soundfile.write(tmp_path / "empty.wav", np.zeros((0, 2), np.float32), 48000)
    assert run("denoise", "empty.wav", "out.wav", cwd=tmp_path).returncode == 0
    assert soundfile.info(tmp_path / "out.wav").frames == 0
    result = run("denoise", "empty.wav", "out.flac", cwd=tmp_path)
    assert result.returncode == 1
    assert "ans: out.flac: cannot write an empty file of this format (the input holds no " \
        "audio); nothing written" in result.stderr
    assert listing(tmp_path) == ["empty.wav", "out.wav"]


def test_an_output_name_as_long_as_the_directory_allows_is_written(tmp_path):
    soundfile.write(tmp_path / "in.wav", noisy_signal(16000, 1, 0.1), 16000)
    name = "x" * 250 + ".wav"   # 254 of the 255 bytes a name may have
    result = run("denoise", "in.wav", name, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert listing(tmp_path) == sorted(["in.wav", name])


def test_closed_standard_descriptors_never_become_the_output(tmp_path):
    soundfile.write(tmp_path / "in.wav", noisy_signal(16000, 1, 0.3), 16000, subtype="PCM_16")
    assert run("denoise", "in.wav", "normal.wav", cwd=tmp_path).returncode == 0

    def close_input_and_errors():
        os.close(0)
        os.close(2)
    result = run("denoise", "in.wav", "out.wav", "-d", "-20", cwd=tmp_path,
                 preexec_fn=close_input_and_errors)
    assert (result.returncode, result.stdout) == (0, "")
    assert (tmp_path / "out.wav").read_bytes() == (tmp_path / "normal.wav").read_bytes()
