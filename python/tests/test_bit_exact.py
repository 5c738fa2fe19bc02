"""The binding's output is the C library's, bit for bit."""

import subprocess
import sys

import numpy as np
import pytest
import soundfile

import ans
from conftest import noisy_signal, program, same_bits

CASES = [  # rate, channels, depth, workers
    (48000, 2, -20.0, False),
    (48000, 2, -20.0, True),
    (44100, 1, -3.0, False),
    (22050, 3, -45.5, True),
    (16000, 1, -30.0, False),
    (8000, 2, -90.0, False),
]


@pytest.mark.parametrize("rate, channels, depth, workers", CASES)
def test_denoise_matches_the_library_called_from_c(reference, rate, channels, depth, workers):
    signal = noisy_signal(rate, channels)
    frame_len = ans.Suppressor(rate, channels).frame_len
    expected = reference(signal, rate, frame_len, depth)
    assert same_bits(ans.denoise(signal, rate, depth, workers=workers), expected)


@pytest.mark.parametrize("rate, frame_ms, frame_len", [
    (16000, 16.0, 256),    # the longest block at 16 kHz
    (48000, 2.5, 120),
    (22050, 5.0, 110),     # 110.25 rounds down
    (44100, 5.0, 221),     # 220.5 rounds up, as the header's rule
    (48000, 20.0, 512),    # capped
])
def test_denoise_frame_ms_is_the_block_the_tool_uses(reference, rate, frame_ms, frame_len):
    signal = noisy_signal(rate, 2, seconds=0.3)
    expected = reference(signal, rate, frame_len, -25.0)
    assert same_bits(ans.denoise(signal, rate, -25.0, frame_ms=frame_ms), expected)


def test_depth_change_takes_effect_at_the_next_block(reference):
    rate, channels, frame_len = 16000, 2, 100
    signal = noisy_signal(rate, channels, seconds=0.3)
    expected = reference(signal, rate, frame_len, -12.0, switch=(7, -60.0))

    blocks = -(-len(signal) // frame_len) + 1
    padded = np.zeros((blocks * frame_len, channels), np.float32)
    padded[:len(signal)] = signal
    out = []
    with ans.Suppressor(rate, channels, -12.0, frame_len=frame_len) as engine:
        for index, block in enumerate(np.split(padded, blocks)):
            if index == 7:
                engine.depth_db = -60.0
            out.append(engine.process(block))
    got = np.concatenate(out)[frame_len:frame_len + len(signal)]
    assert same_bits(got, expected)
    assert not same_bits(got, reference(signal, rate, frame_len, -12.0))


@pytest.mark.parametrize("rate, channels, depth, mode", [
    (48000, 2, -25.0, "default"), (16000, 1, -40.0, "default"),
    (48000, 1, -20.0, "speech"), (16000, 2, -30.0, "speech")])
def test_binding_and_command_line_tool_write_the_same_file(tmp_path, rate, channels, depth, mode):
    tool = program("ANS_DENOISE")
    signal = noisy_signal(rate, channels)
    source = tmp_path / "noisy.wav"
    soundfile.write(source, signal, rate, subtype="FLOAT")
    subprocess.run([tool, "-d", repr(depth), "--mode", mode, "--float", str(source),
                    str(tmp_path / "c.wav")], check=True)
    subprocess.run([sys.executable, "-m", "ans", "denoise", str(source),
                    str(tmp_path / "py.wav"), "--depth", repr(depth), "--mode", mode], check=True)

    from_c, c_rate = soundfile.read(tmp_path / "c.wav", dtype="float32", always_2d=True)
    from_python, _ = soundfile.read(tmp_path / "py.wav", dtype="float32", always_2d=True)
    assert c_rate == rate
    assert same_bits(from_c, ans.denoise(signal, rate, depth, mode=mode))
    assert same_bits(from_python, from_c)
    if mode != "default":
        assert not same_bits(from_c, ans.denoise(signal, rate, depth))


def test_mode_change_takes_effect_at_the_next_block():
    """The blocks before a switch are the default mode's; those after it are
    neither the default mode's nor those of speech mode from the start, as
    the engine's noise estimate carries over."""
    rate, frame_len = 16000, 160
    signal = noisy_signal(rate, 1, seconds=3.0)
    blocks = -(-len(signal) // frame_len) + 1
    padded = np.zeros((blocks * frame_len, 1), np.float32)
    padded[:len(signal)] = signal
    outputs = {}
    for switch in (None, 150):
        out = []
        with ans.Suppressor(rate, 1, frame_len=frame_len) as engine:
            for index, block in enumerate(np.split(padded, blocks)):
                if index == switch:
                    engine.mode = "speech"
                out.append(engine.process(block))
        outputs[switch] = np.concatenate(out)[frame_len:frame_len + len(signal)]
    speech = ans.denoise(signal, rate, mode="speech")
    default = outputs[None]
    cut = 149 * frame_len   # the last output block built before the switch
    assert same_bits(outputs[150][:cut], default[:cut])
    assert not same_bits(outputs[150][cut + frame_len:], default[cut + frame_len:])
    assert not same_bits(outputs[150][cut + frame_len:], speech[cut + frame_len:])
