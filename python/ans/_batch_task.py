"""What a batch worker does for one file, and the check each worker passes first.

These functions run in the worker processes: they take and return plain
values only, and report a file's failure as a result instead of raising, so
that only a worker's death makes the scheduler run a file again.
"""

import contextlib
import fcntl
import hashlib
import importlib
import os
import secrets
import shutil
import socket
import time

_library_path = None


def _load_library(path):
    """The library for this worker process: the one at path, else from the default places."""
    global _library_path
    from ._library import library, load_library
    if path is None:
        library()
    elif path != _library_path:
        load_library(path)
        _library_path = path


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for chunk in iter(lambda: data.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def _hidden_name(kind, target):
    """A short hidden name for target's lock or work files, whatever its name's length."""
    base = os.path.basename(target).encode("utf-8", "surrogateescape")
    return f".ans-{kind}-{hashlib.sha256(base).hexdigest()[:20]}"


@contextlib.contextmanager
def _target_lock(target):
    """Holds an exclusive lock on target for this process, across processes and hosts.

    The lock file beside the target is removed on release; a locker that
    opened it before the removal notices the changed file and tries again. A
    killed holder's lock is freed by the kernel (or the NFS server) and its
    file reused by the next one.
    """
    path = os.path.join(os.path.dirname(target), _hidden_name("lock", target))
    while True:
        fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o666)
        fcntl.flock(fd, fcntl.LOCK_EX)
        try:
            if os.path.samestat(os.fstat(fd), os.stat(path)):
                break
        except FileNotFoundError:
            pass
        os.close(fd)
    try:
        yield
    finally:
        os.unlink(path)
        os.close(fd)


def _remove_leftovers(target):
    """Removes the work directories a killed writer of target left (call with its lock held).

    Every writer of target holds its lock, so none of them is in use.
    """
    directory = os.path.dirname(target)
    prefix = _hidden_name("part", target) + "-"
    for name in os.listdir(directory):
        if name.startswith(prefix):
            shutil.rmtree(os.path.join(directory, name), ignore_errors=True)


@contextlib.contextmanager
def _work_directory(target):
    """A fresh hidden directory beside target to write it in, removed afterwards."""
    work = os.path.join(os.path.dirname(target),
                        f"{_hidden_name('part', target)}-{secrets.token_hex(4)}")
    os.mkdir(work)
    try:
        yield work
    finally:
        shutil.rmtree(work, ignore_errors=True)


def denoise_one(source, target, options, expected_sha256=None, library=None):
    """Denoises source into target unless target already has expected_sha256.

    Returns a dict: status "denoised" (with sha256, frames, channels, rate),
    "skipped", or "failed" (with error), and the seconds it took.
    """
    started = time.monotonic()
    written = None
    try:
        _load_library(library)
        from .files import denoise_file
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with _target_lock(target):
            _remove_leftovers(target)
            if expected_sha256 is not None and os.path.exists(target) \
                    and sha256(target) == expected_sha256:
                return {"status": "skipped", "seconds": time.monotonic() - started}
            # Written and hashed away from the final name, then moved there in one step.
            with _work_directory(target) as work:
                written = os.path.join(work, os.path.basename(target))
                result = denoise_file(source, written, **options)
                digest = sha256(written)
                size = os.path.getsize(written)
                os.rename(written, target)
    except Exception as error:  # noqa: BLE001 - every reason is the file's result
        reason = str(error).replace(written, target) if written else str(error)
        reason = reason.removeprefix(f"{source}: ")   # the client names the file
        return {"status": "failed", "error": reason or type(error).__name__,
                "seconds": time.monotonic() - started}
    return {"status": "denoised", "sha256": digest, "size": size, "frames": result.frames,
            "channels": result.channels, "rate": result.sample_rate,
            "host": socket.gethostname(),
            "notices": [notice.replace(written, target) for notice in result.notices],
            "seconds": time.monotonic() - started}


def check_worker(outdir, probe_name, token, library=None):
    """None if this worker sees the probe the client wrote in outdir and can write there.

    Otherwise the reason, for the client to refuse the run before any file.
    """
    try:
        _load_library(library)
        importlib.import_module("soundfile")   # every file needs it
    except (ImportError, OSError) as error:
        return str(error)
    probe = os.path.join(outdir, probe_name)
    try:
        with open(probe, encoding="ascii") as text:
            seen = "holds something else" if text.read() != token else None
    except OSError as error:
        seen = f"cannot be read ({error.strerror})"
    if seen is not None:
        return (f"does not share {outdir} with the client: the probe file the client wrote "
                f"there {seen} on this worker; the output directory must be on storage "
                "every worker shares, under the same path")
    mine = f"{probe}.{socket.gethostname()}.{os.getpid()}"
    try:
        with open(mine, "x", encoding="ascii") as text:
            text.write(token)
        os.unlink(mine)
    except OSError as error:
        return f"cannot write in {outdir}: {error.strerror}"
    return None
