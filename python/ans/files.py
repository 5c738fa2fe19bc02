"""Denoising sound files block by block (needs the soundfile module).

denoise_file streams: memory stays a few blocks whatever the file's length.
It writes the same file ans-denoise writes for the same input, output name
and options.
"""

try:
    import soundfile  # noqa: F401  (every helper below reads through it)
except ImportError as error:  # only these helpers need it
    raise ImportError("sound files need the soundfile module "
                      "(Debian: python3-soundfile)") from error

import dataclasses
import math
import os
import time

import numpy as np

from . import _arguments as check
from . import _formats as formats
from . import _sndfile as sndfile
from ._errors import EXIT_INTERRUPTED, FileError
from ._input import open_input, shortfall
from ._limits import DEFAULT_FRAME_MS, DEPTH_DEFAULT_DB, MODE_DEFAULT
from ._output import SafeOutput, refuse_same_file
from .suppressor import Suppressor

CHUNK_BLOCKS = 32        # blocks read, checked and written at a time, at most
CHUNK_SAMPLES = 1 << 16  # and no more samples than this, unless one block holds more


@dataclasses.dataclass(frozen=True)
class FileResult:
    """What denoise_file did to one file."""
    source: str
    target: str
    frames: int          # per channel, the same in the input and the output
    channels: int
    sample_rate: int
    frame_len: int       # block length used, in samples per channel
    depth_db: float
    format: str          # the output's major format and subtype, soundfile's names
    subtype: str
    level_in_dbfs: float   # RMS over the finite samples; -inf for silence
    level_out_dbfs: float
    wall_seconds: float
    notices: tuple       # what had to change, in the words the tool uses
    mode: str = MODE_DEFAULT   # "default" or "speech"

    @property
    def seconds(self):
        return self.frames / self.sample_rate

    def summary(self):
        """One line as ans-denoise prints it for a file."""
        speed = (f"{self.seconds / self.wall_seconds:.0f}x real time"
                 if self.wall_seconds > 0 and self.seconds > 0 else "--x real time")
        return (f"{self.source} -> {self.target}: {self.seconds:.2f} s, {self.channels} ch, "
                f"{self.sample_rate} Hz, frame {self.frame_len} "
                f"({1000 * self.frame_len / self.sample_rate:.3g} ms), "
                f"depth {self.depth_db:.3g} dB{' speech mode' if self.mode == 'speech' else ''}, "
                f"{speed}, "
                f"level in {_level_text(self.level_in_dbfs)}, "
                f"out {_level_text(self.level_out_dbfs)}")


def _level_text(dbfs):
    return "-inf dBFS" if math.isinf(dbfs) else f"{dbfs:.1f} dBFS"


class _LevelMeter:
    """Root-mean-square level over the finite samples of every channel."""

    def __init__(self):
        self.total, self.count = 0.0, 0

    def add(self, samples):
        wide = samples.astype(np.float64).ravel()
        finite = np.isfinite(wide)
        if not finite.all():
            wide = wide[finite]
        self.total += float(np.dot(wide, wide))
        self.count += wide.size

    def dbfs(self):
        if self.count == 0 or self.total == 0.0:
            return -math.inf
        return 10 * math.log10(self.total / self.count)


def read(path):
    """Returns (samples, sample_rate): the whole file, float32 of shape (frames, channels)."""
    with open_input(path) as sound:
        return sound.read(dtype="float32", always_2d=True), sound.samplerate


def _read_frames(sound, buffer):
    """Fills buffer with frames; fewer only at the end of the input."""
    got = 0
    while got < len(buffer):
        count = sndfile.read_float(sound, buffer[got:], len(buffer) - got)
        if count <= 0:
            break
        got += count
    return got


def denoise_file(source, target, depth_db=DEPTH_DEFAULT_DB, frame_ms=None, float_output=False,
                 workers=False, partial=False, report=None, interrupted=None, progress=None,
                 mode=MODE_DEFAULT, bits=None):
    """Denoises the sound file source into target, block by block; returns a FileResult.

    The output has the input's length, channels and rate, aligned sample for
    sample; its container is the one target's extension names, with the
    input's sample format or the nearest one it holds (see _formats).
    float_output asks for 32-bit float samples, bits ("16", "24", "32" or
    "float") for the sample format it names. frame_ms is the block length
    (default 10 ms, rounded to whole samples, capped at what the rate allows).
    mode is "default" or "speech" (see Suppressor).
    report, if given, is called with each notice as it arises. interrupted,
    if given, is asked before every block and before the output is put in
    place; when it returns True, the run ends with a FileError of status 130
    and nothing written. progress, if given, is called after every chunk
    with the frames done, the frames the file announces and its rate.

    target appears only once complete; it is never the input itself (also
    through another path, a symbolic or a hard link). An input that cannot
    be read to its end is a FileError, with nothing written, unless partial
    asks to keep what could be read (the FileError is raised all the same,
    after the output is in place). Raises FileError with the tool's message
    and exit status, ValueError/TypeError for a bad depth, frame length or mode.
    """
    source, target = os.fspath(source), os.fspath(target)
    depth_db = check.depth_db(depth_db)
    check.bits(bits)
    mode = check.mode(mode)
    frame_ms = DEFAULT_FRAME_MS if frame_ms is None else check.frame_ms(frame_ms)
    notices = []

    def notice(message):
        notices.append(message)
        if report is not None:
            report(message)

    with open_input(source) as sound:
        refuse_same_file(source, target)
        channels, rate = sound.channels, sound.samplerate
        major, subtype, change = formats.output_format(
            target, formats.format_number(sound.format, sound.subtype), channels, rate,
            float_output, bits)
        if change:
            notice(change)
        frame_len, frame_notice = check.frame_plan(frame_ms, rate)
        if frame_notice:
            notice(f"{source}: {frame_notice}")
        with Suppressor(rate, channels, depth_db, frame_len, workers, mode) as engine, \
                SafeOutput(target, rate, channels, major, subtype) as output:
            tags, converted = formats.output_tags(sndfile.strings(sound))
            for kind, text in tags.items():
                sndfile.set_string(output.file, kind, text)
            if converted:
                notice(f"{source}: text tags not in UTF-8 ({', '.join(converted)}) "
                       "taken as Latin-1 and converted")
            start = time.monotonic()

            def check_interrupt():
                if interrupted is not None and interrupted():
                    raise FileError(source, "interrupted", EXIT_INTERRUPTED)
            frames, levels_in, levels_out = _stream(sound, engine, output, subtype,
                                                    check_interrupt, progress)
            damage = shortfall(sound, frames)
            if damage and not partial:
                raise FileError(source, f"{damage}; nothing written (--partial keeps what "
                                        "could be read)")
            output.commit(check_interrupt)
            if damage:
                raise FileError(source, f"{damage}; {target} holds those frames")
    return FileResult(source, target, frames, channels, rate, frame_len, depth_db, major,
                      subtype, levels_in.dbfs(), levels_out.dbfs(), time.monotonic() - start,
                      tuple(notices), mode)


def _stream(sound, engine, output, subtype, check_interrupt, progress=None):
    """Reads, denoises and writes every block; returns (frames, input and output levels).

    The file is read and converted CHUNK_BLOCKS blocks at a time (fewer for
    many channels, so that memory stays as small as the tool's); each
    block goes through the engine and to libsndfile as the tool sends it. The engine returns each block
    one call late: a call's output belongs to the block before, so the
    first call's output is dropped, and the last block comes out of one
    more call on silence, cut to that block's length.
    """
    levels_in, levels_out = _LevelMeter(), _LevelMeter()
    n = engine.frame_len
    blocks = max(1, min(CHUNK_BLOCKS, CHUNK_SAMPLES // (n * engine.channels)))
    chunk = np.zeros((blocks * n, engine.channels), np.float32)
    out = np.empty_like(chunk)
    frames = 0

    # One write per chunk; the lossy encoders get one write per block, as
    # the tool writes, since what they make depends on how the samples are
    # handed to them.
    step = n if subtype in formats.LOSSY else None

    def emit(samples):
        stored = formats.stored_samples(samples, subtype)
        if step is None:
            if len(stored):
                output.write(stored)
        else:
            for start in range(0, len(stored), step):
                output.write(stored[start:start + step])
        levels_out.add(samples)

    while True:
        check_interrupt()
        got = _read_frames(sound, chunk)
        if got == 0:
            break
        used = -(-got // n) * n
        chunk[got:used] = 0
        levels_in.add(chunk[:got])
        engine._process_blocks(chunk[:used], out[:used])
        emit(out[n if frames == 0 else 0:used])
        last_block = got - (used - n)
        frames += got
        if progress is not None:
            progress(frames, sound.frames, sound.samplerate)
        if got < len(chunk):
            break
    if frames:
        chunk[:n] = 0
        engine._process_blocks(chunk[:n], out[:n])
        emit(out[:last_block])
    return frames, levels_in, levels_out
