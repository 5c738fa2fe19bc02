"""Outputs that appear under their name only once complete, and never over the input.

The file is written beside the target under a short temporary name created
exclusively; libsndfile gets a duplicate of that descriptor (the name is
never reopened; libsndfile closes what it is given when an open fails, even
when asked not to), and the file is synced and read back before it is
renamed onto the target. On any error or interrupt the temporary file is
removed.
"""

import errno
import os
import secrets
import stat

import soundfile

from . import _sndfile as sndfile
from ._errors import EXIT_USAGE, FileError


def refuse_same_file(source, target):
    """Raises FileError when target is a directory or the very file source is.

    Compares device and inode, so ./IN, a symbolic link or a hard link to the
    input are refused as the input itself.
    """
    try:
        out = os.stat(target)
    except OSError:
        return
    if stat.S_ISDIR(out.st_mode):
        raise FileError(target, "is a directory; give an output file name")
    try:
        into = os.stat(source)
    except OSError:
        return
    if (into.st_dev, into.st_ino) == (out.st_dev, out.st_ino):
        raise FileError(target, "is the input file itself; refusing to overwrite it",
                        EXIT_USAGE)


def _create_temporary(target):
    directory = os.path.dirname(os.fspath(target)) or "."
    while True:
        path = os.path.join(directory, f".ans-{secrets.token_hex(4)}.tmp")
        try:
            return path, os.open(path, os.O_RDWR | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC,
                                 0o666)
        except FileExistsError:
            continue
        except OSError as error:
            raise FileError(target, f"cannot write: {os.strerror(error.errno)}") from None


class SafeOutput:
    """A sound file for target, written under a temporary name until commit().

    Used as a context manager: leaving the block without commit() (an error,
    KeyboardInterrupt) removes the temporary file and leaves target as it was.
    """

    def __init__(self, target, sample_rate, channels, format, subtype):
        self.target = os.fspath(target)
        self._path, self._fd = _create_temporary(self.target)
        self.frames = 0
        try:
            self.file = soundfile.SoundFile(os.dup(self._fd), "w", sample_rate, channels,
                                            subtype=subtype, format=format, closefd=True)
        except (soundfile.LibsndfileError, ValueError, TypeError) as error:
            self._discard()
            raise FileError(self.target, f"cannot write this format: {_reason(error)}") \
                from None
        sndfile.set_clipping(self.file)

    def write(self, samples):
        """Writes frames handed over as sndfile.write takes them."""
        if sndfile.write(self.file, samples) != len(samples):
            raise FileError(self.target, f"cannot write: {sndfile.error_of(self.file)[1]}")
        self.frames += len(samples)

    def commit(self):
        """Finishes the file, checks it reads back whole, and renames it onto target."""
        try:
            self.file.close()
            os.fsync(self._fd)
            os.lseek(self._fd, 0, os.SEEK_SET)
            with soundfile.SoundFile(os.dup(self._fd), "r", closefd=True) as check:
                frames = check.frames
        except (soundfile.LibsndfileError, RuntimeError) as error:
            raise FileError(self.target, f"cannot finish writing: {_reason(error)}") \
                from None
        except OSError as error:
            raise FileError(self.target,
                            f"cannot finish writing: {os.strerror(error.errno)}") from None
        if frames < self.frames:
            raise FileError(self.target, f"cannot finish writing: {frames} of "
                                         f"{self.frames} frames could be read back")
        os.close(self._fd)
        self._fd = None
        try:
            os.rename(self._path, self.target)
        except OSError as error:
            raise FileError(self.target, f"cannot write: {os.strerror(error.errno)}") \
                from None
        self._path = None

    def _discard(self):
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None
        if self._path is not None:
            try:
                os.unlink(self._path)
            except OSError as error:
                if error.errno != errno.ENOENT:
                    raise
            self._path = None

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        try:
            self.file.close()   # nothing to do after commit()
        except (soundfile.LibsndfileError, RuntimeError, OSError):
            pass                # the file is discarded anyway
        self._discard()


def _reason(error):
    """libsndfile's own words, without soundfile's prefix."""
    return getattr(error, "error_string", None) or str(error)
