"""The batch manifest: one JSON line per finished file, kept in the output directory.

The file is opened relative to the output directory, never through a link,
and must be a regular file. Only the run holding the directory's lease
appends to it. Each append is written whole or not at all: a short write
(a full disk, a quota) is cut back to where it began, and the run stops.
A line that cannot be read (not UTF-8, not JSON, too deeply nested, a run
killed while writing it) is skipped with a warning that names it.
"""

import errno
import json
import os
import stat
import time

NAME = "ans-manifest.jsonl"
SYNC_EVERY_S = 1.0
_FULL = (errno.ENOSPC, errno.EDQUOT)


class ManifestError(Exception):
    """The manifest cannot be used; full tells a full disk or quota apart."""

    def __init__(self, message, full=False):
        super().__init__(message)
        self.full = full


class Manifest:
    def __init__(self, dir_fd, display):
        self.display = f"{display}/{NAME}"
        try:
            self._fd = os.open(NAME, os.O_RDWR | os.O_APPEND | os.O_CREAT | os.O_NOFOLLOW
                               | os.O_NONBLOCK | os.O_CLOEXEC, 0o666, dir_fd=dir_fd)
        except OSError as error:
            reason = ("is a symbolic link; refusing to follow it" if error.errno == errno.ELOOP
                      else f"cannot be opened: {os.strerror(error.errno)}")
            raise ManifestError(f"{self.display} {reason}") from None
        mode = os.fstat(self._fd).st_mode
        if not stat.S_ISREG(mode):
            os.close(self._fd)
            raise ManifestError(f"{self.display} is not a regular file; refusing to use it")
        os.set_blocking(self._fd, True)
        self._synced = time.monotonic()

    def latest(self, warn):
        """The last record of each output, keyed by its path relative to the directory."""
        records = {}
        data = bytearray()
        while True:
            block = os.pread(self._fd, 1 << 20, len(data))
            if not block:
                break
            data += block
        lines = bytes(data).split(b"\n")
        for number, line in enumerate(lines, 1):
            if not line.strip():
                continue
            if number == len(lines):
                warn(f"{self.display} line {number}: cut short (a run stopped while writing "
                     "it); ignored")
                continue
            try:
                record = json.loads(line.decode("utf-8"))
            except UnicodeDecodeError:
                warn(f"{self.display} line {number}: not UTF-8; ignored")
                continue
            except RecursionError:
                warn(f"{self.display} line {number}: nested too deeply; ignored")
                continue
            except ValueError as error:
                warn(f"{self.display} line {number}: not JSON ({error}); ignored")
                continue
            if not isinstance(record, dict) or not isinstance(record.get("output"), str):
                warn(f"{self.display} line {number}: not a record of an output; ignored")
                continue
            records[record["output"]] = record
        return records

    def append(self, records):
        """Appends the records, whole or not at all; raises ManifestError if it cannot."""
        if not records:
            return
        data = "".join(json.dumps(record, sort_keys=True) + "\n" for record in records)
        data = data.encode("utf-8", "surrogateescape")
        end = os.lseek(self._fd, 0, os.SEEK_END)
        if end > 0 and os.pread(self._fd, 1, end - 1) != b"\n":
            data = b"\n" + data   # a run killed mid-line: ours start on a line of their own
        done = 0
        try:
            while done < len(data):
                written = os.write(self._fd, data[done:])
                if written <= 0:
                    raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
                done += written
            if time.monotonic() - self._synced >= SYNC_EVERY_S:
                self.sync()
        except OSError as error:
            try:
                os.ftruncate(self._fd, end)
            except OSError:
                pass
            raise ManifestError(f"cannot write {self.display}: {os.strerror(error.errno)}",
                                full=error.errno in _FULL) from None

    def sync(self):
        os.fsync(self._fd)
        self._synced = time.monotonic()

    def close(self):
        if self._fd is not None:
            try:
                self.sync()
            except OSError:
                pass
            os.close(self._fd)
            self._fd = None
