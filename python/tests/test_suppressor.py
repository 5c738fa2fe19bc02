"""Suppressor and denoise: block and whole-signal paths, shapes, depth, life cycle."""

import copy
import gc
import pickle

import numpy as np
import pytest

import ans
from conftest import noisy_signal, same_bits


def blocks_of(signal, frame_len):
    """signal followed by silence up to one whole block past its end, in blocks."""
    blocks = -(-len(signal) // frame_len) + 1
    padded = np.zeros((blocks * frame_len,) + signal.shape[1:], np.float32)
    padded[:len(signal)] = signal
    return np.split(padded, blocks)


@pytest.mark.parametrize("rate, frame_len", [
    (8000, 80), (16000, 160), (22050, 221), (44100, 441), (48000, 480),
    (96000, 512), (50, 1)])
def test_default_block_is_10_ms_within_the_librarys_limit(rate, frame_len):
    # rounded as the command-line tool rounds it: 220.5 samples at 22050 Hz are 221
    with ans.Suppressor(rate, 1) as engine:
        assert engine.frame_len == frame_len
        assert engine.latency == frame_len


@pytest.mark.parametrize("rate, largest", [(8000, 128), (16000, 256), (44100, 512)])
def test_largest_block_the_library_allows_is_accepted(rate, largest):
    signal = noisy_signal(rate, 1, seconds=0.1)[:, 0]
    with ans.Suppressor(rate, 1, frame_len=largest) as engine:
        assert engine.process(signal[:largest]).shape == (largest,)


def test_block_by_block_output_is_the_whole_signal_output_one_block_late():
    rate, channels = 48000, 2
    signal = noisy_signal(rate, channels)
    with ans.Suppressor(rate, channels, -30.0) as engine:
        out = np.concatenate([engine.process(b) for b in blocks_of(signal, engine.frame_len)])
        lag = engine.latency
    whole = ans.denoise(signal, rate, -30.0)
    assert same_bits(out[lag:lag + len(signal)], whole)
    assert not np.array_equal(whole, signal)


def test_every_way_of_passing_a_block_gives_the_same_samples():
    rate, channels, n = 16000, 2, 160
    blocks = blocks_of(noisy_signal(rate, channels, seconds=0.1), n)
    engines = [ans.Suppressor(rate, channels, frame_len=n) for _ in range(6)]
    shared = np.zeros(2 * n * channels + 1, np.float32)   # for overlapping views
    for block in blocks:
        expected = engines[0].process(block)
        assert expected.dtype == np.float32 and expected.shape == (n, channels)
        flat = engines[1].process(block.ravel())
        assert flat.shape == (n * channels,) and same_bits(flat.reshape(n, channels), expected)
        from_doubles = engines[2].process(block.astype(np.float64).tolist())
        assert same_bits(from_doubles, expected)
        out = np.empty(n * channels, np.float32)
        assert engines[3].process(block, out=out) is out and same_bits(out.reshape(n, -1), expected)
        in_place = block.copy()
        assert engines[4].process(in_place, out=in_place) is in_place
        assert same_bits(in_place, expected)
        source, target = shared[1:1 + n * channels], shared[:n * channels]
        source[:] = block.ravel()
        engines[5].process(source, out=target)
        assert same_bits(target.reshape(n, channels), expected)
    for engine in engines:
        engine.close()


def test_integer_samples_are_refused_by_both_paths_alike():
    samples = np.arange(-32, 32, dtype=np.int16)
    with ans.Suppressor(8000, 1, frame_len=64) as engine:
        with pytest.raises(TypeError) as block_error:
            engine.process(samples)
    with pytest.raises(TypeError) as signal_error:
        ans.denoise(samples, 8000)
    assert str(block_error.value).replace("block", "signal") == str(signal_error.value)


@pytest.mark.parametrize("shape", [(1000,), (1000, 1), (1000, 3), (0,), (0, 2), (5, 2)])
@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_denoise_keeps_shape_and_dtype(shape, dtype):
    signal = np.random.default_rng(1).standard_normal(shape).astype(dtype) * 0.1
    out = ans.denoise(signal, 16000)
    assert out.shape == shape and out.dtype == dtype
    if dtype == np.float64:
        assert same_bits(out, ans.denoise(signal.astype(np.float32), 16000))


def test_workers_give_the_same_output():
    signal = noisy_signal(48000, 4)
    assert same_bits(ans.denoise(signal, 48000, workers=True), ans.denoise(signal, 48000))


def test_a_deeper_setting_leaves_less_noise():
    rate = 16000
    noise = 0.1 * np.random.default_rng(2).standard_normal((rate, 1)).astype(np.float32)
    residual = {}
    for depth in (-6.0, -40.0):
        with ans.Suppressor(rate, 1, -6.0) as engine:
            engine.depth_db = depth
            assert engine.depth_db == depth
            out = np.concatenate([engine.process(b) for b in blocks_of(noise, engine.frame_len)])
        residual[depth] = np.sqrt(np.mean(out[rate // 2:] ** 2))
    assert residual[-40.0] < 0.2 * residual[-6.0]


def test_closed_suppressor_refuses_every_call():
    engine = ans.Suppressor(16000, 1)
    engine.close()
    engine.close()
    assert engine.closed and "closed" in repr(engine)
    block = np.zeros(engine.frame_len, np.float32)
    for call in (lambda: engine.process(block), lambda: setattr(engine, "depth_db", -10.0),
                 lambda: engine.__enter__()):
        with pytest.raises(ValueError, match="Suppressor is closed"):
            call()
    assert engine.depth_db == -20.0 and engine.latency == engine.frame_len


def test_copies_and_pickles_are_refused_and_leave_the_original_working():
    # A copy would share the engine and its release: once either was closed
    # or collected, the other's calls would wait for ever.
    engine = ans.Suppressor(16000, 1, workers=True)
    for copy_of, message in ((copy.copy, "cannot be copied"), (copy.deepcopy, "cannot be copied"),
                             (pickle.dumps, "cannot be pickled")):
        with pytest.raises(TypeError, match=message):
            copy_of(engine)
    assert engine.process(np.zeros(engine.frame_len)).shape == (engine.frame_len,)
    engine.close()


def test_the_engine_is_released_exactly_once(library_calls):
    def closed_twice():
        engine = ans.Suppressor(16000, 1)
        engine.close()
        engine.close()

    def context_then_close():
        with ans.Suppressor(16000, 1) as engine:
            engine.process(np.zeros(160))
        engine.close()

    def dropped():
        ans.Suppressor(16000, 1, workers=True).process(np.zeros(160))

    def dropped_in_a_cycle():
        engine = ans.Suppressor(16000, 1)
        engine.me = engine

    def whole_signal():
        ans.denoise(np.zeros(1000), 16000)

    for scenario in (closed_twice, context_then_close, dropped, dropped_in_a_cycle,
                     whole_signal):
        before = dict(library_calls)
        scenario()
        gc.collect()
        assert library_calls["ansInit"] - before["ansInit"] == 1, scenario.__name__
        assert library_calls["ansRelease"] - before["ansRelease"] == 1, scenario.__name__
