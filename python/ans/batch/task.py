"""What a batch worker does with a task: one or more files, each checked, denoised, hashed.

These functions run in the worker processes: they take and return plain
values, and report a file's failure as its result instead of raising, so
that only a worker's death makes the scheduler run a task again. Each file
is announced to the client as it starts and as it ends (Dask events): if
the worker dies, the client knows which file was running, which ones were
done, and which ones never began.
"""

import errno
import importlib
import os
import re
import socket
import time

from . import identity, lease

EVENTS = "ans-batch"
TOKEN_RECHECK_S = 1.0
_FULL = tuple(os.strerror(code) for code in (errno.ENOSPC, errno.EDQUOT))

_library_path = None


def _load_library(path):
    """The library for this worker process: the one at path, else from the default places."""
    global _library_path
    from .._library import library, load_library
    if path is None:
        library()
    elif path != _library_path:
        load_library(path)
        _library_path = path


def _worker():
    try:
        from distributed import get_worker
        return get_worker()
    except (ImportError, ValueError):
        return None   # called outside a worker


class _Run:
    """The run as this worker sees it: whether the lease still holds its token."""

    def __init__(self, outdir, token):
        self.outdir, self.token = outdir, token
        self._checked = None

    def unseen(self):
        """None while the lease holds the token, else what this worker sees instead."""
        found, why = lease.read_token(self.outdir)
        if found == self.token:
            self._checked = time.monotonic()
            return None
        return why if found is None else f"{lease.NAME} there belongs to another run"

    def over(self):
        """Whether the run ended (asked often: reads the lease once a second at most)."""
        if self._checked is not None and time.monotonic() - self._checked < TOKEN_RECHECK_S:
            return False
        return self.unseen() is not None


class _Directories:
    """Descriptors of the output's directories, made as needed, never through a link."""

    def __init__(self, outdir):
        self.outdir = outdir
        self.open = {}

    def get(self, relative):
        if relative in self.open:
            return self.open[relative]
        parent, name = os.path.split(relative)
        if not name:
            descriptor = os.open(self.outdir, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        else:
            above = self.get(parent)
            try:
                os.mkdir(name, 0o777, dir_fd=above)
            except FileExistsError:
                pass
            try:
                descriptor = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW
                                     | os.O_CLOEXEC, dir_fd=above)
            except OSError as error:
                if error.errno in (errno.ELOOP, errno.ENOTDIR):
                    raise OSError(error.errno, f"{os.path.join(self.outdir, relative)} is not "
                                  "a directory but a link or a file; not followed") from None
                raise
        self.open[relative] = descriptor
        return descriptor

    def close(self):
        for descriptor in self.open.values():
            os.close(descriptor)
        self.open.clear()


def _output_status(dir_fd, name):
    """(sha256, size, mtime_ns) of the regular file name in dir_fd, or None."""
    try:
        descriptor = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC,
                             dir_fd=dir_fd)
    except OSError:
        return None
    try:
        status = os.fstat(descriptor)
        if identity.not_regular(status.st_mode):
            return None
        return identity.sha256_of(descriptor), status.st_size, status.st_mtime_ns
    finally:
        os.close(descriptor)


def _denoise(job, run, directories, options, worker):
    """The result of one file: denoised, skipped, failed, stale (to be tried elsewhere) or
    abandoned (the run ended while it was written)."""
    index, source, output, size, mtime_ns, input_sha256, output_sha256 = job
    from ..files import denoise_file
    started = time.monotonic()
    result = {"index": index}
    descriptor, status = identity.open_regular(source)
    if descriptor is None:
        return dict(result, status="failed", error=status)
    by_descriptor = f"/proc/self/fd/{descriptor}"
    target_dir, name = os.path.split(output)
    shown_dir = os.path.normpath(os.path.join(run.outdir, target_dir))
    in_dir = None
    try:
        change = identity.differs(status, size, mtime_ns)
        if change:
            return dict(result, status="stale", error=f"changed since it was listed: {change}")
        digest = identity.sha256_of(descriptor)
        if input_sha256 is not None and digest != input_sha256:
            return dict(result, status="stale", error="its SHA-256 here is not the one "
                        "recorded for this size and modification time")
        result["input_sha256"] = digest
        in_dir = directories.get(target_dir)
        if output_sha256 is not None:
            present = _output_status(in_dir, name)
            if present is not None and present[0] == output_sha256:
                return dict(result, status="skipped", sha256=present[0], out_size=present[1],
                            out_mtime_ns=present[2])
        # The input read is the file checked above, whatever its path now names; the
        # output goes into the directory opened above, whatever links appear on the way.
        written = denoise_file(by_descriptor, f"/proc/self/fd/{in_dir}/{name}", **options,
                               interrupted=run.over)
        change = identity.differs(os.fstat(descriptor), size, mtime_ns)
        if change:
            os.unlink(name, dir_fd=in_dir)
            return dict(result, status="stale", error=f"changed while being read: {change}")
        present = _output_status(in_dir, name)
        if present is None:
            return dict(result, status="failed", error="the output vanished once written")
        result.update(status="denoised", sha256=present[0], out_size=present[1],
                      out_mtime_ns=present[2], frames=written.frames,
                      channels=written.channels, rate=written.sample_rate,
                      notices=[_shown(text, by_descriptor, source, in_dir, shown_dir)
                               for text in written.notices])
    except Exception as error:  # noqa: BLE001 - every reason is the file's result
        reason = _shown(str(error), by_descriptor, source, in_dir, shown_dir)
        reason = reason.removeprefix(f"{source}: ") or type(error).__name__
        result.update(status="abandoned" if run.over() else "failed", error=reason,
                      full=any(text in reason for text in _FULL))
    finally:
        os.close(descriptor)
        result["seconds"] = time.monotonic() - started
        result["worker"] = worker
    return result


def _shown(text, by_descriptor, source, in_dir, shown_dir):
    """text with the descriptor paths the file layer saw put back as the user's paths."""
    if in_dir is not None:
        text = text.replace(f"/proc/self/fd/{in_dir}/", shown_dir + "/")
    return re.sub(re.escape(by_descriptor) + r"(?!\d)", lambda _: source, text)


def denoise_task(settings, jobs):
    """Denoises jobs (tuples the client makes) for the run settings describes.

    Returns {"refused": reason} without touching anything when this worker
    does not see the run's lease in the output directory or cannot load the
    library, else {"files": [one result per job]}.
    """
    worker = _worker()
    address = worker.address if worker is not None else socket.gethostname()
    run = _Run(settings["outdir"], settings["token"])
    why = run.unseen()
    if why is not None:
        return {"refused": f"does not share {settings['outdir']} with the client: {why} on this "
                           "worker; the output directory must be on storage every worker "
                           "shares, under the same path", "worker": address}
    try:
        _load_library(settings["library"])
        importlib.import_module("soundfile")   # every file needs it
    except (ImportError, OSError) as error:
        return {"refused": str(error), "worker": address}
    directories = _Directories(settings["outdir"])
    results = []
    try:
        for job in jobs:
            if worker is not None:
                worker.log_event(EVENTS, (settings["token"], job[0], None))
            result = _denoise(job, run, directories, settings["options"], address)
            if worker is not None:
                worker.log_event(EVENTS, (settings["token"], job[0], result))
            results.append(result)
            if run.over():
                break   # the client is gone: what is left is nobody's business
    finally:
        directories.close()
    return {"files": results, "worker": address}
