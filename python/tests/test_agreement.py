"""python -m ans denoise and ans-denoise write the same file: same samples, bit
for bit, same format and subtype, same notices and errors, for every format."""

import re
import subprocess
import sys

import numpy as np
import pytest
import soundfile
from soundfile import _snd

from conftest import noisy_signal, program

INPUTS = {  # name: (rate, channels, subtype, gain, seconds, kept fraction of the bytes)
    "pcm16.wav": (48000, 2, "PCM_16", 1.0, 0.4, 1),
    "pcm24.flac": (44100, 1, "PCM_24", 1.0, 0.4, 1),
    "loud.wav": (16000, 2, "FLOAT", 6.0, 0.4, 1),   # beyond full scale: clipped in integers
    "u8.wav": (8000, 1, "PCM_U8", 1.0, 0.4, 1),
    "s8.aiff": (22050, 1, "PCM_S8", 1.0, 0.4, 1),
    "vorbis.ogg": (48000, 2, "VORBIS", 1.0, 0.4, 1),
    "mpeg.mp3": (44100, 1, "MPEG_LAYER_III", 1.0, 0.4, 1),
    "pcm32.wav": (32000, 1, "PCM_32", 1.0, 0.4, 1),
    "alaw.wav": (8000, 1, "ALAW", 1.0, 0.4, 1),
    "ima.wav": (16000, 1, "IMA_ADPCM", 1.0, 0.4, 1),   # a block codec
    "empty.wav": (48000, 2, "PCM_16", 1.0, 0.0, 1),
    "cut.flac": (48000, 2, "PCM_16", 1.0, 1.0, 0.6),   # truncated
    "cut.wav": (16000, 1, "PCM_16", 1.0, 0.5, 0.6),    # its header announces more
    "flipped.flac": (48000, 2, "PCM_16", 1.0, 3.0, 1),  # two bytes flipped halfway
}

CASES = [  # input, output, options
    ("pcm16.wav", "out.wav", []), ("pcm16.wav", "out.flac", []),
    ("pcm16.wav", "out.ogg", []), ("pcm16.wav", "out.opus", []),
    ("pcm16.wav", "out.aiff", ["-d", "-35"]), ("pcm16.wav", "out.caf", ["--frame-ms", "20"]),
    ("pcm16.wav", "out.mp3", []), ("pcm16.wav", "out.aifc", []),
    ("pcm16.wav", "out.wav", ["--float"]),
    ("pcm24.flac", "out.wav", []), ("pcm24.flac", "out.flac", ["--frame-ms", "4"]),
    ("pcm24.flac", "out.au", []), ("pcm24.flac", "out.flac", ["--float"]),
    ("pcm24.flac", "out.wav", ["--bits", "16"]), ("pcm16.wav", "out.flac", ["--bits", "24"]),
    ("loud.wav", "out.wav", ["--bits", "32"]), ("pcm16.wav", "out.aiff", ["--bits", "float"]),
    ("pcm16.wav", "out.flac", ["--bits", "32"]), ("pcm16.wav", "out.ogg", ["--bits", "16"]),
    ("loud.wav", "out.flac", []), ("loud.wav", "out.wav", []), ("loud.wav", "out.w64", []),
    ("loud.wav", "out.ogg", ["--workers"]), ("loud.wav", "out.aiff", ["-q"]),
    ("u8.wav", "out.wav", []), ("u8.wav", "out.flac", []), ("u8.wav", "out.aif", []),
    ("s8.aiff", "out.aiff", []), ("s8.aiff", "out.flac", []), ("s8.aiff", "out.wav", []),
    ("vorbis.ogg", "out.wav", []), ("vorbis.ogg", "out.flac", []), ("vorbis.ogg", "out.ogg", []),
    ("mpeg.mp3", "out.wav", []), ("mpeg.mp3", "out.mp3", []), ("mpeg.mp3", "out.ogg", []),
    ("pcm32.wav", "out.wav", []), ("pcm32.wav", "out.flac", []),
    ("alaw.wav", "out.wav", []), ("alaw.wav", "out.au", []),
    ("ima.wav", "out.wav", []), ("ima.wav", "out.flac", []),
    ("empty.wav", "out.wav", []), ("empty.wav", "out.flac", []), ("empty.wav", "out.ogg", []),
    ("cut.flac", "out.wav", []), ("cut.flac", "out.wav", ["--partial"]),
    ("cut.wav", "out.flac", ["-q"]), ("cut.wav", "out.flac", ["--partial"]),
    ("flipped.flac", "out.wav", []), ("flipped.flac", "out.flac", ["--partial"]),
    ("pcm16.wav", "pcm16.wav", []), ("pcm16.wav", "out.xyz", []), ("pcm16.wav", "out", []),
    ("missing.wav", "out.wav", []), ("pcm16.wav", "out.wav", ["-d", "30"]),
    ("pcm16.wav", "out.wav", ["-d", "-90.5"]),
]


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    directory = tmp_path_factory.mktemp("inputs")
    for name, (rate, channels, subtype, gain, seconds, kept) in INPUTS.items():
        samples = noisy_signal(rate, channels, seconds) * np.float32(gain)
        if seconds == 0:
            samples = samples[:0]
        with soundfile.SoundFile(directory / name, "w", rate, channels, subtype) as sound:
            # a Latin-1 comment, which FLAC cannot hold as it is
            _snd.sf_set_string(sound._file, 5, "Caf\xe9 recording".encode("latin-1"))
            sound.write(samples)
        data = bytearray((directory / name).read_bytes())
        if name.startswith("flipped"):
            data[len(data) // 2] ^= 0xFF
            data[len(data) // 2 + 1] ^= 0x55
        (directory / name).write_bytes(data[:int(len(data) * kept)])
    return directory


def outcome(directory, command, source, target, options):
    """(exit status, output file or None, stderr lines in the tool's words)."""
    output = directory / target
    result = subprocess.run([*command, *options, str(directory.parent / source), str(output)],
                            capture_output=True, text=True, cwd=directory.parent)
    lines = [re.sub(r"^(ans-denoise|ans): ", "", line)
             .replace(str(directory) + "/", "OUT/").replace(str(directory.parent) + "/", "")
             for line in result.stderr.splitlines()]
    lines = [re.sub(r", \d+x real time,", ", SPEED,", line) for line in lines]
    return result.returncode, output if output.exists() else None, lines


def file_facts(path):
    info = soundfile.info(path)
    samples, _ = soundfile.read(path, dtype="float64", always_2d=True)
    return (info.format, info.subtype, info.samplerate, info.channels, info.frames), samples


@pytest.mark.parametrize("source, target, options", CASES)
def test_both_commands_write_the_same_file(tmp_path, inputs, source, target, options):
    tool = program("ANS_DENOISE")
    for name in INPUTS:
        (tmp_path / name).symlink_to(inputs / name)
    (tmp_path / "tool").mkdir()
    (tmp_path / "python").mkdir()
    if source == target:   # the input itself as output
        (tmp_path / "tool" / target).symlink_to(inputs / source)
        (tmp_path / "python" / target).symlink_to(inputs / source)
    c_status, c_file, c_lines = outcome(tmp_path / "tool", [tool], source, target, options)
    py_status, py_file, py_lines = outcome(tmp_path / "python",
                                           [sys.executable, "-m", "ans", "denoise"],
                                           source, target, options)
    assert py_status == c_status, (c_lines, py_lines)
    if c_status == 2:   # the command line's own wording differs around the message
        assert c_lines[-1].split(": ", 1)[-1] in py_lines[-1], (c_lines, py_lines)
        return
    assert py_lines == c_lines
    if c_file is None:
        assert py_file is None and c_status != 0
        assert sorted(p.name for p in (tmp_path / "python").iterdir()) == []
        return
    c_facts, c_samples = file_facts(c_file)
    py_facts, py_samples = file_facts(py_file)
    assert py_facts == c_facts
    assert np.array_equal(py_samples.view(np.uint64), c_samples.view(np.uint64))
    if "--partial" not in options:
        frames = soundfile.info(inputs / source).frames
        if c_facts[:2] == ("AIFF", "PCM_U8") and frames % 2:
            frames += 1   # libsndfile reads the pad byte of an odd 8-bit chunk as a frame
        assert c_facts[-1] == frames
    assert sorted(p.name for p in py_file.parent.iterdir()) == [target]


@pytest.mark.parametrize("source", ["pcm16.wav", "cut.wav", "cut.flac", "vorbis.ogg"])
def test_both_commands_read_a_pipe_alike(tmp_path, inputs, source):
    tool = program("ANS_DENOISE")
    data = (inputs / source).read_bytes()
    results = []
    for command, name in (([tool], "tool"), ([sys.executable, "-m", "ans", "denoise"], "py")):
        result = subprocess.run([*command, "/dev/stdin", f"{name}.wav"], input=data,
                                capture_output=True, cwd=tmp_path)
        lines = [re.sub(rb"^(ans-denoise|ans): ", b"", line).replace(name.encode(), b"OUT")
                 for line in result.stderr.splitlines()]
        lines = [re.sub(rb", \d+x real time,", b", SPEED,", line) for line in lines]
        output = tmp_path / f"{name}.wav"
        results.append((result.returncode, lines,
                        file_facts(output) if output.exists() else None))
    (c_status, c_lines, c_file), (py_status, py_lines, py_file) = results
    assert (py_status, py_lines) == (c_status, c_lines)
    assert (c_file is None) == (py_file is None) == (c_status != 0)
    if c_file:
        assert py_file[0] == c_file[0]
        assert np.array_equal(py_file[1].view(np.uint64), c_file[1].view(np.uint64))
