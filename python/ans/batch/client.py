"""The client side of a batch run: what is done, what to submit, what became of each file.

The client decides what is up to date from the manifest and a stat of each
input and output, submits tasks as the workers free up (a window of twice
the workers' threads, following them as they join and leave), and appends
each task's records to the manifest. It never blocks without a deadline:
results are awaited a fraction of a second at a time, between which it
checks the workers, its lease and the signals.
"""

import collections
import contextlib
import dataclasses
import importlib.util
import logging
import os
import queue
import signal
import sys
import tempfile
import threading
import time

from .. import _arguments as check
from .._errors import EXIT_PROCESSING, EXIT_USAGE
from .._limits import DEFAULT_FRAME_MS, DEPTH_DEFAULT_DB, MODE_DEFAULT
from . import leftovers, plan as planning, task
from .lease import DEFAULT_SECONDS, Lease, LeaseError
from .manifest import Manifest, ManifestError
from .progress import Progress

WAIT_FOR_WORKERS_S = 120    # the longest the run waits without any worker
REFRESH_S = 1.0             # how often the workers are counted
LOST_AFTER_S = 60.0         # the longest the scheduler may not answer
STALE_TRIES = 3             # workers that may find an input changed before it fails
DEATHS_TO_GIVE_UP = 2       # worker deaths while a file ran that give it up
RESUBMITS = 4               # times a file is sent again after deaths it did not cause
OUT_OF_SPACE = ("out of space (the disk or the quota is full); stopped. Make room and run the "
                "same command again to resume")


class BatchError(Exception):
    """The run cannot start or cannot go on; status is the exit status for it."""

    def __init__(self, message, status=EXIT_PROCESSING):
        super().__init__(message)
        self.status = status


@dataclasses.dataclass
class BatchResult:
    """What became of one input: status is "denoised", "skipped" (up to date), "failed"
    or "given up" (its workers died each time it ran)."""
    input: str
    output: str
    status: str
    error: str = None
    duration: float = 0.0   # seconds of audio
    seconds: float = 0.0    # seconds of processing
    sha256: str = None


@dataclasses.dataclass
class _Entry:
    job: planning.Job
    input_sha256: str = None    # recorded by the run that wrote the output
    output_sha256: str = None   # the output to check on the worker (--verify)

    def as_task(self):
        job = self.job
        return (job.index, job.source, job.output, job.size, job.mtime_ns, self.input_sha256,
                self.output_sha256)


def options_of(depth_db, frame_ms, float_output, mode=MODE_DEFAULT, bits=None):
    """The options of every file, as denoise_file takes them and the manifest records
    them; bits only when asked, so a manifest of runs without it still matches."""
    options = {"depth_db": check.depth_db(depth_db), "mode": check.mode(mode),
               "frame_ms": check.frame_ms(DEFAULT_FRAME_MS if frame_ms is None else frame_ms),
               "float_output": bool(float_output)}
    if check.bits(bits) is not None:
        options["bits"] = bits
    return options


def _same_input(record, job, options):
    return (record is not None and "sha256" in record and record.get("input") == job.source
            and record.get("size") == job.size and record.get("mtime_ns") == job.mtime_ns
            and record.get("options") == options)


def _decide(jobs, known, options, verify):
    """(entries to submit, jobs up to date with their records, jobs that fail as listed)."""
    todo, current, refused = [], [], []
    for job in jobs:
        if job.error is not None:
            refused.append(job)
            continue
        record = known.get(job.output)
        if not _same_input(record, job, options):
            todo.append(_Entry(job))
        elif not verify and job.present == (record.get("out_size"), record.get("out_mtime_ns")):
            current.append((job, record))
        else:
            todo.append(_Entry(job, record.get("input_sha256"),
                               record["sha256"] if job.present is not None else None))
    return todo, current, refused


class _Run:
    """Submits the entries and collects what became of each job."""

    def __init__(self, client, settings, outdir, manifest, progress, results, lease):
        self.client, self.settings, self.outdir = client, settings, outdir
        self.manifest, self.progress, self.results, self.lease = (manifest, progress,
                                                                  results, lease)
        self.queue = collections.deque()     # (entries, workers excluded)
        self.in_flight = {}                  # future -> (entries, excluded, allowed)
        self.done = queue.SimpleQueue()
        self.workers = {}                    # address -> threads
        self.blind = {}                      # address -> why it takes no tasks
        self.stale_on = collections.defaultdict(dict)
        self.resubmits = collections.Counter()
        self.starts, self.ends = collections.Counter(), collections.Counter()
        self.salvaged = {}
        self.events_lock = threading.Lock()
        self.withdrawn = set()
        self.keys = (f"ans-{settings['token'][:12]}-{n}" for n in range(1 << 62))
        self.answered = time.monotonic()
        self.unmanned = None

    # Events: which files a worker started and finished, for when it dies.
    def _event(self, event):
        token, index, result = event[1]
        if token != self.settings["token"] or self.results[index] is not None:
            return
        with self.events_lock:
            if result is None:
                self.starts[index] += 1
            else:
                self.ends[index] += 1
                self.salvaged[index] = result

    def _refresh(self):
        try:
            info = self.client.scheduler_info()["workers"]
        except Exception:  # noqa: BLE001 - any failure to reach the scheduler
            if time.monotonic() - self.answered > LOST_AFTER_S or \
                    self.client.status not in ("running", "connecting"):
                self._lost()
            return
        self.answered = time.monotonic()
        self.workers = {address: state.get("nthreads", 1) for address, state in info.items()}
        usable = set(self.workers) - set(self.blind)
        if usable:
            self.unmanned = None
        elif self.unmanned is None:
            self.unmanned = time.monotonic()
        elif time.monotonic() - self.unmanned > WAIT_FOR_WORKERS_S:
            why = "".join(f"\n  worker {address}: {reason}"
                          for address, reason in self.blind.items())
            raise BatchError(f"no worker able to take the files for {WAIT_FOR_WORKERS_S} s"
                             + (f"; these take none:{why}" if why else ""))
        for future, (entries, excluded, allowed) in list(self.in_flight.items()):
            if allowed is not None and not set(allowed) & usable:
                self.withdrawn.add(future.key)   # its only workers left: place it anew
                self.client.cancel([future])

    def _lost(self):
        unfinished = sum(result is None for result in self.results)
        raise BatchError(f"lost the scheduler ({self.client.scheduler.address}) with "
                         f"{unfinished} of {len(self.results)} files unfinished; the manifest "
                         "holds the finished ones: run again to resume")

    def _submit(self, entries, excluded):
        allowed = None
        if excluded or self.blind:
            allowed = sorted(set(self.workers) - set(excluded) - set(self.blind))
            if not allowed:
                if excluded:   # every worker able to read it saw another file
                    for entry in entries:
                        self._fail_stale(entry)
                    return
                self.queue.appendleft((entries, excluded))   # wait for a worker to join
                return
        future = self.client.submit(task.denoise_task, self.settings,
                                    [entry.as_task() for entry in entries], key=next(self.keys),
                                    pure=False, workers=allowed, allow_other_workers=False)
        self.in_flight[future] = (entries, excluded, allowed)
        future.add_done_callback(self.done.put)

    def run(self, entries, threads):
        tasks = planning.group([entry.job for entry in entries], threads)
        by_index = {entry.job.index: entry for entry in entries}
        self.queue.extend(([by_index[job.index] for job in jobs], ()) for jobs in tasks)
        self.client.subscribe_topic(task.EVENTS, self._event)
        refreshed = -REFRESH_S
        try:
            while self.queue or self.in_flight:
                if self.lease.lost:
                    raise BatchError(f"another run took over {self.outdir}; stopping")
                if time.monotonic() - refreshed >= REFRESH_S:
                    self._refresh()
                    refreshed = time.monotonic()
                usable = [n for a, n in self.workers.items() if a not in self.blind]
                window = max(2, 2 * sum(usable))
                while self.queue and len(self.in_flight) < window:
                    size = len(self.queue)
                    self._submit(*self.queue.popleft())
                    if len(self.queue) == size:
                        break   # put back: no worker for it yet
                try:
                    future = self.done.get(timeout=0.2)
                except queue.Empty:
                    continue
                self._handle(future)
        finally:
            with contextlib.suppress(Exception):
                self.client.unsubscribe_topic(task.EVENTS)

    def _handle(self, future):
        entries, excluded, _ = self.in_flight.pop(future)
        if future.key in self.withdrawn:
            self.withdrawn.discard(future.key)
            self.queue.appendleft((entries, excluded))
            return
        if future.status in ("finished", "lost", "pending"):
            try:
                answer = future.result(timeout=LOST_AFTER_S) if future.status == "finished" \
                    else None
            except Exception:  # noqa: BLE001 - the result went with its worker or scheduler
                answer = None
            if answer is None:   # lost with the worker that held it: done again elsewhere
                if self.client.status not in ("running", "connecting"):
                    self._lost()
                self.queue.appendleft((entries, excluded))
                return
            self.answered = time.monotonic()
            if "refused" in answer:
                self._refuse(answer["worker"], answer["refused"])
                self.queue.appendleft((entries, excluded))
                return
            self._results(entries, {r["index"]: r for r in answer["files"]}, answer["worker"])
        elif future.status == "error":
            from distributed import KilledWorker
            error = future.exception()
            if isinstance(error, KilledWorker):
                self._killed(entries)
            elif isinstance(error, ImportError) and self._without_ans() and \
                    all(self.resubmits[entry.job.index] < RESUBMITS for entry in entries):
                for entry in entries:   # it failed to unpickle on one of those
                    self.resubmits[entry.job.index] += 1
                self.queue.appendleft((entries, excluded))
            else:
                self._write([self._finish(entry.job, {"status": "failed",
                                                      "error": f"{type(error).__name__}: "
                                                               f"{error}"})
                             for entry in entries])
        else:
            self._lost()

    def _results(self, entries, by_index, worker):
        records, full = [], None
        for entry in entries:
            result = by_index.get(entry.job.index)
            if result is None or result["status"] == "abandoned":
                self.queue.appendleft(([entry], ()))
            elif result["status"] == "stale":
                self._stale(entry, result, worker)
            else:
                records.append(self._finish(entry.job, result))
                if result.get("full"):
                    full = result["error"]
        self._write(records)
        if full:
            raise BatchError(f"{self.outdir}: {OUT_OF_SPACE}")

    def _killed(self, entries):
        """A task whose workers died: finished files kept, the one running given up if it
        ran at every death, the others sent again."""
        with self.events_lock:
            salvaged = {e.job.index: self.salvaged.pop(e.job.index, None) for e in entries}
            running = {e.job.index: self.starts[e.job.index] - self.ends[e.job.index]
                       for e in entries}
        found = {}
        for entry in entries:
            index = entry.job.index
            if salvaged[index] is not None:
                found[index] = salvaged[index]
            elif running[index] >= DEATHS_TO_GIVE_UP or self.resubmits[index] >= RESUBMITS:
                found[index] = {"status": "given up", "error": (
                    f"the workers processing it died {running[index]} times (killed, or out "
                    "of memory); it was given up")}
            else:
                self.resubmits[index] += 1
        self._results(entries, found, None)

    def _stale(self, entry, result, worker):
        self.stale_on[entry.job.index][result.get("worker", worker)] = result["error"]
        excluded = tuple(self.stale_on[entry.job.index])
        if len(excluded) >= STALE_TRIES:
            self._fail_stale(entry)
        else:
            self.queue.appendleft(([entry], excluded))

    def _fail_stale(self, entry):
        seen = self.stale_on[entry.job.index]
        where = "; ".join(f"on {worker}: {reason}" for worker, reason in seen.items())
        self._write([self._finish(entry.job, {"status": "failed", "error": (
            f"the input is not the file the client listed ({where}); nothing written")})])

    def _without_ans(self):
        """Whether some workers' Python cannot import ans, which takes them out (a task
        sent to one fails there before it runs, so it names no worker itself)."""
        try:
            found = self.client.run(importlib.util.find_spec, "ans", on_error="return")
        except Exception:  # noqa: BLE001 - the scheduler is asked again on the next refresh
            return False
        missing = [address for address, module in found.items() if module is None]
        for address in missing:
            self._refuse(address, "its Python cannot import ans: start the worker with the "
                                  "Python that has ans (python -m distributed.cli.dask_worker)")
        return bool(missing)

    def _refuse(self, worker, reason):
        if worker in self.blind:
            return
        self.blind[worker] = reason
        self.progress.warn(f"worker {worker} takes no tasks: {reason}")
        self._refresh()
        if not set(self.workers) - set(self.blind) and self.workers:
            why = "".join(f"\n  worker {address}: {text}" for address, text in self.blind.items())
            raise BatchError(f"refusing to go on, no worker can take the files:{why}")

    def _finish(self, job, fields):
        return finish(self.results, self.progress, self.outdir, self.settings["options"], job,
                      fields)

    def _write(self, records):
        try:
            self.manifest.append([record for record in records if record is not None])
        except ManifestError as error:
            raise BatchError(f"{error}; {OUT_OF_SPACE}" if error.full else f"{error}; stopped") \
                from None


def finish(results, progress, outdir, options, job, fields):
    """Puts job's result in place and reports it; returns its manifest record, if any."""
    status = fields["status"]
    result = BatchResult(job.source, os.path.join(outdir, job.output), status,
                         error=fields.get("error"), seconds=fields.get("seconds", 0.0),
                         sha256=fields.get("sha256"))
    if status == "denoised":
        result.duration = fields["frames"] / fields["rate"]
    if status == "skipped" and "out_mtime_ns" not in fields:
        record = None   # the manifest says it already
    else:
        record = {"options": options, "input": job.source, "size": job.size,
                  "mtime_ns": job.mtime_ns, "output": job.output,
                  "seconds": round(result.seconds, 3),
                  "finished": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())}
    if status in ("denoised", "skipped") and record is not None:
        # A skip a worker checked by hashing records the output's present stat.
        record.update(sha256=result.sha256, input_sha256=fields["input_sha256"],
                      out_size=fields["out_size"], out_mtime_ns=fields["out_mtime_ns"])
        if status == "denoised":
            record.update(duration=result.duration, frames=fields["frames"],
                          channels=fields["channels"], rate=fields["rate"])
        else:
            record["status"] = "verified"
    elif record is not None:
        record.update(error=result.error, status=status)
    for text in fields.get("notices", ()):
        progress.notice(text)
    if status in ("failed", "given up"):
        progress.failed(job.source, result.error)
    results[job.index] = result
    progress.done(result)
    return record


@contextlib.contextmanager
def _signals_held():
    """Signals that would stop the run wait until the block ends, then take effect."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    held = []
    previous = {number: signal.signal(number, lambda number, frame: held.append(number))
                for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)}
    try:
        yield
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
        if held:
            signal.raise_signal(held[0])


@contextlib.contextmanager
def _workers_ignoring_the_terminal(scratch):
    """Worker processes started while this holds ignore SIGINT and SIGHUP.

    A Ctrl-C or a closed terminal reaches every process of the foreground
    group: the workers would die mid-import with tracebacks on the shared
    terminal. They are spawned through a shell that ignores those signals
    (inherited through exec); the client alone gets them, and stops the
    workers in order.
    """
    import multiprocessing.spawn as spawn
    import shlex
    wrapper = os.path.join(scratch, "python")
    with open(wrapper, "w", encoding="utf-8") as script:
        script.write(f"#!/bin/sh\ntrap '' INT HUP\nexec {shlex.quote(sys.executable)} \"$@\"\n")
    os.chmod(wrapper, 0o755)
    previous = spawn.get_executable()
    spawn.set_executable(wrapper)
    try:
        yield
    finally:
        spawn.set_executable(previous)


@contextlib.contextmanager
def local_client(workers):
    """A client of a cluster of worker processes on this machine, stopped afterwards.

    Its scratch space is a directory of its own, removed afterwards, and its
    logs are silenced: the run reports what becomes of each file, and a
    worker's complaints while the cluster shuts down are no news.
    """
    from distributed import Client, LocalCluster
    with tempfile.TemporaryDirectory(prefix="ans-batch-") as scratch, \
            _workers_ignoring_the_terminal(scratch):
        with _signals_held():   # a cluster half started could not be stopped
            cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                   host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                   worker_dashboard_address="127.0.0.1:0",
                                   local_directory=scratch, silence_logs=logging.CRITICAL)
        try:
            with Client(cluster) as client:
                yield client
        finally:
            cluster.close(timeout=10)


def _threads(client):
    try:
        client.wait_for_workers(1, timeout=WAIT_FOR_WORKERS_S)
    except TimeoutError:
        raise BatchError(f"no worker joined the scheduler ({client.scheduler.address}) "
                         f"within {WAIT_FOR_WORKERS_S} s") from None
    return sum(client.nthreads().values())


def denoise_files(paths, outdir, client=None, depth_db=DEPTH_DEFAULT_DB, frame_ms=None,
                  float_output=False, force=False, jobs=None, library=None, quiet=True,
                  verify=False, lease_seconds=None, mode=MODE_DEFAULT, bits=None):
    """Denoises the sound files in paths (files, or directories searched recursively).

    Each output is written under outdir with the input's relative path (a
    file given directly keeps its name) and its format, as ans-denoise writes
    it with the same options. client: a distributed.Client; None starts a
    local cluster of jobs worker processes (default: one per usable core).
    force redoes files the manifest has as done; verify hashes the outputs
    the manifest and a stat have as done, and redoes those that differ.
    library: libans.so.0 for the workers to load (default: their
    ANS_LIBRARY, then the usual places). lease_seconds: how long a stopped
    run keeps the output directory from others (default 30, or
    $ANS_BATCH_LEASE_SECONDS). Shows progress on a terminal and a tally
    unless quiet. Returns one BatchResult per input file, in input order;
    raises BatchError if the run cannot start or go on.
    """
    options = options_of(depth_db, frame_ms, float_output, mode, bits)
    if jobs is not None and client is not None:
        raise ValueError("jobs sets the size of a local cluster; a client brings its own")
    if lease_seconds is None:
        lease_seconds = float(os.environ.get("ANS_BATCH_LEASE_SECONDS", DEFAULT_SECONDS))
    outdir = os.fspath(outdir)
    try:
        planned = planning.plan(paths, outdir)
    except planning.PlanError as error:
        raise BatchError(str(error), EXIT_USAGE) from None
    try:
        os.makedirs(outdir, exist_ok=True)
        dir_fd = os.open(outdir, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except OSError as error:
        raise BatchError(f"{outdir}: cannot use as the output directory: "
                         f"{error.strerror}") from None
    progress = Progress(len(planned), quiet)
    results = [None] * len(planned)
    with contextlib.ExitStack() as stack:
        stack.callback(os.close, dir_fd)
        lease = Lease(dir_fd, outdir, lease_seconds, progress.warn)
        try:
            taken_over = lease.acquire()
        except LeaseError as error:
            raise BatchError(str(error)) from None
        stack.callback(lease.release)
        # A killed or stopped writer leaves its temporary file: each directory written
        # in is cleaned once, after the local workers stop and before the lease ends.
        dirty = set()
        stack.callback(leftovers.clean, dir_fd, dirty)
        if taken_over:
            leftovers.clean_tree(dir_fd)
        try:
            manifest = Manifest(dir_fd, outdir)
        except ManifestError as error:
            raise BatchError(str(error)) from None
        stack.callback(manifest.close)
        known = {} if force else manifest.latest(progress.warn)
        todo, current, refused = _decide(planned, known, options, verify)
        del known
        for job, record in current:
            finish(results, progress, outdir, options, job,
                   {"status": "skipped", "sha256": record["sha256"]})
        records = [finish(results, progress, outdir, options, job,
                          {"status": "failed", "error": job.error}) for job in refused]
        try:
            manifest.append(records)
        except ManifestError as error:
            raise BatchError(str(error)) from None
        if todo:
            if client is None:
                cores = len(os.sched_getaffinity(0))
                client = stack.enter_context(local_client(min(jobs or cores, len(todo))))
            settings = {"outdir": os.path.abspath(outdir), "token": lease.token,
                    "options": options, "library": library}
            run = _Run(client, settings, outdir, manifest, progress, results, lease)
            dirty.update(os.path.dirname(entry.job.output) for entry in todo)
            try:
                run.run(todo, _threads(client))
            finally:
                with contextlib.suppress(Exception):
                    client.cancel(list(run.in_flight))
    progress.summary(outdir)
    return results
