"""Outputs that appear under their name only once complete, and never over the input.

The file is written beside the target under a short temporary name created
exclusively; libsndfile gets a duplicate of that descriptor, which it owns
(it closes it in sf_close, and also when an open fails), and the name is
never reopened. commit() finishes the file, syncs it, reads it back (it
must open and hold every frame written), checks the name is still the file
written, and renames it onto the target. Left without commit() (an error,
KeyboardInterrupt), the temporary file is removed.
"""

import itertools
import os
import stat
import threading

import soundfile

from . import _sndfile as sndfile
from ._errors import EXIT_USAGE, FileError

_serial = itertools.count()
_open_outputs = 0            # SafeOutputs between creation and discard, in any thread
_open_outputs_lock = threading.Lock()


def writing():
    """Whether a temporary output exists (or is being created) in this process.

    An interrupt handler that raises could then leave it behind; it should
    only note the interrupt, which denoise_file checks at every block.
    """
    return _open_outputs > 0


def _count_open(change):
    global _open_outputs
    with _open_outputs_lock:
        _open_outputs += change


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
    """(path, descriptor) of a new file beside target, under a short name."""
    slash = target.rfind("/")
    directory = target[:slash + 1]
    while True:
        path = f"{directory}.ans-{os.getpid()}-{next(_serial)}.tmp"
        try:
            return path, os.open(path, os.O_RDWR | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC,
                                 0o666)
        except FileExistsError:
            continue
        except OSError as error:
            raise FileError(target, f"cannot write: {os.strerror(error.errno)}") from None


def _system_error(error):
    return os.strerror(error.errno) if error.errno else str(error)


class SafeOutput:
    """A sound file for target, written under a temporary name until commit()."""

    def __init__(self, target, sample_rate, channels, format, subtype):
        self.target = os.fspath(target)
        self.frames = 0
        self.file = self._path = self._fd = None
        _count_open(+1)   # before the file exists: see writing()
        self._counted = True
        try:
            self._path, self._fd = _create_temporary(self.target)
            self.file = soundfile.SoundFile(os.dup(self._fd), "w", sample_rate, channels,
                                            subtype=subtype, format=format, closefd=True)
            sndfile.set_clipping(self.file)
        except (soundfile.LibsndfileError, RuntimeError, ValueError, TypeError):
            self._discard()
            raise FileError(self.target, "cannot write this format: "
                                         f"{sndfile.last_open_error()}") from None
        except BaseException:
            self._discard()
            raise

    def write(self, samples):
        """Writes frames handed over as sndfile.write takes them."""
        if sndfile.write(self.file, samples) != len(samples):
            raise FileError(self.target, f"cannot write: {sndfile.error_of(self.file)[1]}")
        self.frames += len(samples)

    def _finish(self):
        # libsndfile writes the last pages of some formats (Ogg) in sf_close
        # and reports success even when those writes fail: hence _verify.
        try:
            self.file.close()
        except soundfile.LibsndfileError as error:
            raise FileError(self.target, f"cannot finish writing: {error.error_string}") \
                from None
        try:
            os.fsync(self._fd)
        except OSError as error:
            raise FileError(self.target, f"cannot write: {_system_error(error)}") from None

    def _verify(self):
        failed = "cannot write: the file written does not read back complete"
        try:
            os.lseek(self._fd, 0, os.SEEK_SET)
            back = soundfile.SoundFile(os.dup(self._fd), closefd=True)
        except (soundfile.LibsndfileError, RuntimeError):
            if self.frames == 0:
                raise FileError(self.target, "cannot write an empty file of this format (the "
                                             "input holds no audio); nothing written") from None
            raise FileError(self.target, f"{failed} ({sndfile.last_open_error()})") from None
        except OSError:
            raise FileError(self.target, failed) from None
        with back:
            complete = back.frames >= self.frames
            if complete and self.frames > 0:
                complete = sndfile.last_frame_readable(back, self.frames)
        if not complete:
            raise FileError(self.target, failed)

    def commit(self, check_interrupt=lambda: None):
        """Finishes and checks the file, then renames it onto target unless
        check_interrupt raises."""
        self._finish()
        self._verify()
        check_interrupt()
        written, named = os.fstat(self._fd), os.lstat(self._path)
        if (written.st_dev, written.st_ino) != (named.st_dev, named.st_ino):
            raise FileError(self.target, f"the temporary file {self._path} was replaced while "
                                         "being written; nothing written")
        descriptor, self._fd = self._fd, None
        try:
            os.close(descriptor)
            os.rename(self._path, self.target)
        except OSError as error:
            raise FileError(self.target, f"cannot write: {_system_error(error)}") from None
        self._path = None

    def _discard(self):
        if self.file is not None:
            try:
                self.file.close()   # nothing to do after commit()
            except (soundfile.LibsndfileError, RuntimeError, OSError):
                pass                # the file is discarded anyway
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None
        if self._path is not None:
            try:
                os.unlink(self._path)
            except FileNotFoundError:
                pass
            self._path = None
        if self._counted:
            self._counted = False
            _count_open(-1)

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self._discard()
