"""What identifies an input: a regular file of a size, a modification time and a SHA-256.

The client takes the size and modification time from its stat of each
input; the worker that reads the file checks them (and the SHA-256 when a
past run recorded it) against what it opened, so that a worker whose view
of the shared storage is stale never writes an output from an old copy.
"""

import hashlib
import os
import stat

_KINDS = ((stat.S_ISDIR, "a directory"), (stat.S_ISFIFO, "a FIFO"),
          (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
          (stat.S_ISSOCK, "a socket"))
HASH_BLOCK = 1 << 20


def not_regular(mode):
    """Why a file of this mode is not read (only regular files are), else None."""
    if stat.S_ISREG(mode):
        return None
    kind = next((name for test, name in _KINDS if test(mode)), "not a regular file")
    return f"is {kind}, not a regular file; only regular files are read"


def open_regular(path):
    """(descriptor, stat) of path opened for reading, or (None, reason).

    Opened without blocking, so a FIFO or a device at path costs no wait,
    and refused unless it is a regular file; the descriptor is blocking
    again when returned.
    """
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
    except OSError as error:
        return None, f"cannot open: {os.strerror(error.errno)}"
    status = os.fstat(descriptor)
    reason = not_regular(status.st_mode)
    if reason:
        os.close(descriptor)
        return None, reason
    os.set_blocking(descriptor, True)
    return descriptor, status


def differs(status, size, mtime_ns):
    """How status differs from the size and modification time expected, else None."""
    if (status.st_size, status.st_mtime_ns) == (size, mtime_ns):
        return None
    return (f"size {status.st_size} bytes, modified {status.st_mtime_ns} ns here; the client "
            f"listed {size} bytes, modified {mtime_ns} ns")


def sha256_of(descriptor):
    """The SHA-256 of the whole file open at descriptor, read from its start."""
    digest = hashlib.sha256()
    offset = 0
    while True:
        block = os.pread(descriptor, HASH_BLOCK, offset)
        if not block:
            return digest.hexdigest()
        digest.update(block)
        offset += len(block)
