"""Input sound files: opened once, with the tool's messages, and read to their end.

The file is opened once and libsndfile reads that descriptor (a FIFO is not
opened twice; open(2)'s errno says more than libsndfile does). libsndfile
owns the descriptor from then on: it closes it in sf_close, and also when
the open fails.
"""

import os
import re
import stat
import threading

import soundfile

from . import _sndfile as sndfile
from ._errors import FileError

# "data : 32000 (should be 20000)" in libsndfile's log: a WAV ("SSND" in
# AIFF) whose header announces more sample bytes than the file holds, which
# libsndfile reads silently up to its end. The sizes of streamed headers
# (0, 0x7FFFFFFF, 0xFFFFFFFF) announce nothing.
_SHORT_CHUNK = re.compile(r"^\s*(\S{1,4})\s*:\s*(\d+)\s*\(should\s*be\s*(\d+)\)")
_STREAMED_SIZE = 0x7FFFFFFF
_SAMPLE_BYTES = {"PCM_S8": 1, "PCM_U8": 1, "ULAW": 1, "ALAW": 1, "PCM_16": 2, "PCM_24": 3,
                 "PCM_32": 4, "FLOAT": 4, "DOUBLE": 8}
_UNKNOWN_FRAMES = 2**63 - 1


_watched = set()              # descriptors of the inputs being read
_watched_lock = threading.Lock()


class _Input(soundfile.SoundFile):
    """A SoundFile whose descriptor stop_reading() can reach until it is closed."""

    def __init__(self, descriptor):
        with _watched_lock:
            _watched.add(descriptor)
        self._descriptor = descriptor
        try:
            super().__init__(descriptor, closefd=True)
        except BaseException:
            self._unwatch()
            raise

    def _unwatch(self):
        with _watched_lock:
            _watched.discard(self._descriptor)

    def close(self):
        self._unwatch()   # before libsndfile closes it and the number is reused
        super().close()


def stop_reading():
    """Makes every input being read end here: a read blocked on a stalled pipe
    returns (libsndfile retries a read that a signal interrupts)."""
    with _watched_lock:
        for descriptor in _watched:
            null = os.open(os.devnull, os.O_RDONLY)
            os.dup2(null, descriptor)
            os.close(null)


def open_input(path):
    """The sound file at path open for reading, or FileError in the tool's words."""
    path = os.fspath(path)
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    except OSError as error:
        raise FileError(path, f"cannot open: {os.strerror(error.errno)}") from None
    try:
        status = os.fstat(descriptor)
    except OSError:
        status = None
    if status and (stat.S_ISDIR(status.st_mode)
                   or stat.S_ISREG(status.st_mode) and status.st_size == 0):
        os.close(descriptor)
        raise FileError(path, "is a directory, not an audio file" if stat.S_ISDIR(status.st_mode)
                        else "is empty (0 bytes), not an audio file")
    try:
        sound = _Input(descriptor)
    except (soundfile.LibsndfileError, RuntimeError):
        raise FileError(path, f"cannot read audio: {sndfile.last_open_error()}") from None
    if sound.channels < 1 or sound.samplerate < 1:
        sound.close()
        raise FileError(path, f"damaged header ({sound.channels} channels at "
                              f"{sound.samplerate} Hz)")
    return sound


def _missing_data_bytes(sound):
    for line in sndfile.log(sound).splitlines():
        match = _SHORT_CHUNK.match(line)
        if match and match.group(1) in ("data", "SSND"):
            announced, present = int(match.group(2)), int(match.group(3))
            if present < announced < _STREAMED_SIZE:
                return announced - present
    return 0


def _announced_frames(sound):
    """The frames the header announces, 0 when it cannot say. On a pipe the
    size may be a streaming writer's placeholder (0, 0x7FFFFFFF or
    0xFFFFFFFF bytes), which announces nothing; FLAC's count is exact or 0."""
    frames = sound.frames
    if frames <= 0 or frames == _UNKNOWN_FRAMES:
        return 0
    if sound.seekable() or sound.format == "FLAC":
        return frames
    size = frames * _SAMPLE_BYTES.get(sound.subtype, 0) * sound.channels
    return frames if 0 < size < 0x7FFF0000 else 0


def shortfall(sound, frames_read):
    """Why reading ended before the input's end after frames_read frames:
    a read error, fewer frames than the header announces, or sample data
    cut short; "" when the input was read to its end."""
    got = f"{frames_read} frames"
    code, message = sndfile.error_of(sound)
    if code != 0:
        return f"reading stopped after {got} ({message})"
    if _announced_frames(sound) > frames_read:
        return f"the header announces {sound.frames} frames but only {got} could be read"
    missing = _missing_data_bytes(sound)
    if missing:
        return (f"cut short, {missing} bytes of audio the header announces are missing "
                f"after {got}")
    return ""
