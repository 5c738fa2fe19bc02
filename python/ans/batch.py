"""Denoising whole collections of sound files on a Dask cluster, resumably.

    from ans.batch import denoise_files
    results = denoise_files(["recordings/"], "denoised/", depth_db=-25.0)

One task per file: a worker streams the file through one engine into the
output directory, under the input's relative path, and the client appends a
line for each finished file to the manifest there. A rerun skips the files
whose input is unchanged and whose output still has the recorded SHA-256.
Without a client, a cluster of local worker processes is started for the run.
The output directory must be on storage every worker shares, under the same
path; a run refuses one that a worker does not see or cannot write.
"""

import contextlib
import dataclasses
import logging
import os
import secrets
import tempfile
import time

from . import _arguments as check
from . import _batch_task as task
from ._batch_progress import Progress
from ._errors import EXIT_PROCESSING, EXIT_USAGE
from ._limits import DEPTH_DEFAULT_DB
from ._manifest import Manifest


WAIT_FOR_WORKERS_S = 120


class BatchError(Exception):
    """The run cannot start or cannot go on; status is the exit status for it."""

    def __init__(self, message, status=EXIT_PROCESSING):
        super().__init__(message)
        self.status = status


@dataclasses.dataclass
class BatchResult:
    """What became of one input: status is "denoised", "skipped" (up to date) or "failed"."""
    input: str
    output: str
    status: str
    error: str = None
    duration: float = 0.0   # seconds of audio
    seconds: float = 0.0    # seconds of processing
    sha256: str = None


@dataclasses.dataclass
class _Job:
    source: str     # absolute
    output: str     # relative to the output directory
    size: int = None
    mtime_ns: int = None
    error: str = None


def _is_sound_name(name):
    """Whether the extension of name is one libsndfile reads by itself.

    Headerless raw files need their layout given, so they are not.
    """
    from soundfile import _formats as numbers
    from ._errors import FileError
    from ._formats import major_format_for
    try:
        return major_format_for(name) != numbers["RAW"]
    except FileError:
        return False


def _walk(directory, outdir_real):
    """The sound files under directory, hidden ones and the output directory left out."""
    for root, dirs, names in os.walk(directory):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and os.path.realpath(os.path.join(root, d)) != outdir_real)
        for name in sorted(names):
            if not name.startswith(".") and _is_sound_name(name):
                path = os.path.join(root, name)
                yield path, os.path.relpath(path, directory)


def _plan(paths, outdir):
    """One job per input file; refuses inputs that would share or overwrite an output."""
    outdir_real = os.path.realpath(outdir)
    jobs, claimed = [], {}
    for path in map(os.fspath, paths):
        if os.path.isdir(path):
            if os.path.realpath(path) == outdir_real:
                raise BatchError(f"{path} is the output directory: the outputs would replace "
                                 "the inputs", status=EXIT_USAGE)
            found = _walk(path, outdir_real)
        else:
            found = [(path, os.path.basename(path))]
        for source, output in found:
            source = os.path.abspath(source)
            other = claimed.setdefault(output, source)
            if other == source:
                jobs.append(_Job(source, output))
            elif not os.path.exists(other) or not os.path.samefile(other, source):
                raise BatchError(f"{source} and {other} would both be written to "
                                 f"{os.path.join(outdir, output)}", status=EXIT_USAGE)
    unique = {job.output: job for job in jobs}
    sources = set()
    for job in unique.values():
        try:
            status = os.stat(job.source)
            job.size, job.mtime_ns = status.st_size, status.st_mtime_ns
            sources.add(os.path.realpath(job.source))
        except OSError as error:
            job.error = f"cannot open: {error.strerror}"
    for job in unique.values():
        if os.path.realpath(os.path.join(outdir, job.output)) in sources:
            raise BatchError(f"{job.source}: its output {os.path.join(outdir, job.output)} "
                             "is an input file, which is never written", status=EXIT_USAGE)
    return list(unique.values())


def _options(depth_db, frame_ms, float_output):
    from .files import DEFAULT_FRAME_MS
    return {"depth_db": check.depth_db(depth_db),
            "frame_ms": check.frame_ms(DEFAULT_FRAME_MS if frame_ms is None else frame_ms),
            "float_output": bool(float_output)}


def _up_to_date(job, record, options):
    """The SHA-256 the output should still have if job's record says it is done, else None."""
    if record is None or "sha256" not in record:
        return None
    same = (record.get("input") == job.source and record.get("size") == job.size
            and record.get("mtime_ns") == job.mtime_ns and record.get("options") == options)
    return record["sha256"] if same else None


@contextlib.contextmanager
def _local_client(workers):
    """A client of a cluster of worker processes on this machine, stopped afterwards.

    Its scratch space is a directory of its own, not one shared with other
    clusters (whose leftovers the workers would report purging), and its
    logs are silenced: the run reports what becomes of each file, and a
    worker's complaints while the cluster shuts down are no news.
    """
    from distributed import Client, LocalCluster
    with tempfile.TemporaryDirectory(prefix="ans-batch-") as scratch:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address="127.0.0.1:0",
                               worker_dashboard_address="127.0.0.1:0",
                               local_directory=scratch, silence_logs=logging.CRITICAL)
        try:
            with Client(cluster) as client:
                yield client
        finally:
            cluster.close()


def _check_workers(client, outdir, library):
    """Refuses the run unless every worker loads the library and shares outdir."""
    try:
        client.wait_for_workers(1, timeout=WAIT_FOR_WORKERS_S)
    except TimeoutError:
        raise BatchError(f"no worker joined the scheduler ({client.scheduler.address}) "
                         f"within {WAIT_FOR_WORKERS_S} s") from None
    probe = f".ans-probe-{secrets.token_hex(8)}"
    token = secrets.token_hex(16)
    path = os.path.join(outdir, probe)
    try:
        with open(path, "x", encoding="ascii") as text:
            text.write(token)
    except OSError as error:
        raise BatchError(f"cannot write in {outdir}: {error.strerror}") from None
    try:
        answers = client.run(task.check_worker, os.path.abspath(outdir), probe, token, library,
                             on_error="return")
    finally:
        os.unlink(path)
    refused = [f"worker {address}: {reason}" for address, reason in answers.items() if reason]
    if refused:
        raise BatchError("refusing to start:\n  " + "\n  ".join(refused))


def _failure_of(future):
    from distributed import KilledWorker
    error = future.exception()
    if isinstance(error, KilledWorker):
        return ("the workers processing it died each time (killed, or out of memory); "
                "it was given up")
    return f"{type(error).__name__}: {error}"


def _visible_size(path):
    """The size of path as this machine sees it now (opening it refreshes NFS's view)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    except OSError:
        return None
    try:
        return os.fstat(fd).st_size
    finally:
        os.close(fd)


def _run(client, jobs, known, options, manifest, outdir, library, progress):
    results = []
    record_base = {"options": options}

    def finish(job, status, fields):
        result = BatchResult(job.source, os.path.join(outdir, job.output), status,
                            error=fields.get("error"), seconds=fields.get("seconds", 0.0),
                            sha256=fields.get("sha256"))
        if status == "denoised":
            result.duration = fields["frames"] / fields["rate"]
        if status != "skipped":
            record = dict(record_base, input=job.source, size=job.size, mtime_ns=job.mtime_ns,
                          output=job.output, seconds=round(result.seconds, 3),
                          finished=time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()))
            if status == "failed":
                record["error"] = result.error
            else:
                record.update(sha256=result.sha256, duration=result.duration,
                              frames=fields["frames"], channels=fields["channels"],
                              rate=fields["rate"])
            manifest.append(record)
        if status == "failed":
            progress.failed(job.source, result.error)
        progress.done(result)
        results.append(result)

    for job in jobs:
        if job.error is not None:
            finish(job, "failed", {"error": job.error})
    todo = [job for job in jobs if job.error is None]
    if not todo:
        return results
    from distributed import as_completed
    run = secrets.token_hex(4)
    # The longest first, so that a long file does not start last and finish
    # alone; a window of files in flight keeps the scheduler's memory flat.
    queue = enumerate(sorted(todo, key=lambda job: -job.size))
    pending = {}

    def submit():
        number, job = next(queue, (None, None))
        if job is None:
            return []
        expected = _up_to_date(job, known.get(job.output), options)
        future = client.submit(task.denoise_one, job.source,
                               os.path.abspath(os.path.join(outdir, job.output)), options,
                               expected, library, key=f"ans-file-{run}-{number}", pure=False)
        pending[future] = job
        return [future]

    window = 2 * max(1, sum(client.nthreads().values()))   # one running, one queued
    futures = as_completed([future for _ in range(window) for future in submit()])
    for future in futures:
        futures.update(submit())
        job = pending.pop(future)
        if future.status == "finished":
            answer = future.result()
            target = os.path.join(outdir, job.output)
            if answer["status"] == "denoised" and _visible_size(target) != answer["size"]:
                answer = {"status": "failed", "seconds": answer["seconds"],
                          "error": f"written on {answer['host']} where this machine does not "
                                   f"see it: {outdir} must be on storage every worker shares"}
            for notice in answer.pop("notices", ()):
                progress.notice(notice)
            finish(job, answer.pop("status"), answer)
        elif future.status == "error":
            finish(job, "failed", {"error": _failure_of(future)})
        else:
            raise BatchError(f"lost the scheduler ({client.scheduler.address}) with "
                             f"{len(jobs) - len(results)} of {len(jobs)} files unfinished; "
                             "the manifest holds the finished ones: run again to resume")
    return results


def denoise_files(paths, outdir, client=None, depth_db=DEPTH_DEFAULT_DB, frame_ms=None,
                  float_output=False, force=False, jobs=None, library=None, quiet=True):
    """Denoises the sound files in paths (files, or directories searched recursively).

    Each output is written under outdir with the input's relative path (a
    file given directly keeps its name) and its format, as ans-denoise writes
    it with the same options. client: a distributed.Client; None starts a
    local cluster of jobs worker processes (default: one per core). force
    redoes files the manifest has as done. library: libans.so.0 for the
    workers to load (default: their ANS_LIBRARY, then the usual places).
    Shows progress on a terminal and a summary unless quiet.
    Returns one BatchResult per input file; raises BatchError if the run
    cannot start (a worker does not share outdir) or the scheduler is lost.
    """
    options = _options(depth_db, frame_ms, float_output)
    if jobs is not None and client is not None:
        raise ValueError("jobs sets the size of a local cluster; a client brings its own")
    plan = _plan(paths, outdir)
    try:
        os.makedirs(outdir, exist_ok=True)
    except OSError as error:
        raise BatchError(f"{outdir}: cannot create the output directory: "
                         f"{error.strerror}") from None
    manifest = Manifest(outdir)
    known = {} if force else manifest.latest()
    progress = Progress(len(plan), quiet)
    with contextlib.ExitStack() as stack:
        if client is None and any(job.error is None for job in plan):
            cores = len(os.sched_getaffinity(0))
            client = stack.enter_context(_local_client(min(jobs or cores, len(plan))))
        if client is not None:
            _check_workers(client, outdir, library)
        results = _run(client, plan, known, options, manifest, outdir, library, progress)
    progress.summary(outdir)
    return results
