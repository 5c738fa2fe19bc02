"""python -m ans batch on a real dask-scheduler and dask-worker processes on 127.0.0.1:
a worker killed mid-file, the scheduler lost, a worker that does not share the output."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

import pytest
import soundfile

from ans._manifest import NAME as MANIFEST
from conftest import noisy_signal
from test_batch import references, same_audio, tree

FILES = [f"take{number}.wav" for number in range(8)]


@pytest.fixture
def cluster(tmp_path):
    """Starts a scheduler and workers on demand; stops every process it started."""
    if not shutil.which("dask-scheduler"):
        pytest.skip("dask-scheduler is not installed (Debian: python3-distributed)")
    started = Cluster(tmp_path)
    yield started
    started.stop()


class Cluster:
    def __init__(self, directory):
        self.directory = directory
        self.processes = []
        self.scheduler_process = None
        self.address = None
        self.workers = []

    def _start(self, name, command):
        log = open(self.directory / f"{name}-{len(self.processes)}.log", "w")
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def scheduler(self):
        description = self.directory / f"scheduler-{len(self.processes)}.json"
        self.scheduler_process = self._start("scheduler", [
            "dask-scheduler", "--host", "127.0.0.1", "--port", "0",
            "--dashboard-address", "127.0.0.1:0", "--scheduler-file", str(description)])
        deadline = time.monotonic() + 60
        while not description.exists() or not description.read_text():
            assert self.scheduler_process.poll() is None and time.monotonic() < deadline
            time.sleep(0.05)
        self.address = json.loads(description.read_text())["address"]
        self.workers = []
        return self.address

    def worker(self, prefix=()):
        self.workers.append(self._start("worker", [
            *prefix, "dask-worker", self.address, "--nthreads", "1", "--no-nanny",
            "--host", "127.0.0.1", "--dashboard-address", "127.0.0.1:0",
            "--local-directory", str(self.directory / "scratch")]))

    def track(self, process):
        """A process the test started otherwise, stopped with the others."""
        self.processes.append(process)
        return process

    def client(self):
        from distributed import Client
        client = Client(self.address)
        client.wait_for_workers(len(self.workers), timeout=60)
        return client

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait()


def batch(cluster, outdir, inputs, **options):
    return cluster.track(subprocess.Popen(
        [sys.executable, "-m", "ans", "batch", "--scheduler", cluster.address,
         "-o", str(outdir), str(inputs)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **options))


def make_takes(directory, seconds):
    directory.mkdir()
    for seed, name in enumerate(FILES):
        soundfile.write(directory / name, noisy_signal(48000, 2, seconds, seed), 48000,
                        subtype="PCM_16")


def wait_until(condition, process, what):
    deadline = time.monotonic() + 60
    while not condition():
        assert process.poll() is None, f"the batch ended before {what}"
        assert time.monotonic() < deadline, f"no {what} within a minute"
        time.sleep(0.01)


def finished(outdir):
    path = outdir / MANIFEST
    return path.exists() and path.read_text().count("\n")


def assert_complete(outdir, expected):
    """Every output whole and bit-identical, nothing hidden left, each recorded done."""
    assert set(tree(outdir)) == {MANIFEST} | set(expected)
    for name, reference in expected.items():
        assert same_audio(outdir / name, reference), name
    latest = {}
    for line in (outdir / MANIFEST).read_text().splitlines():
        record = json.loads(line)
        latest[record["output"]] = record
    assert set(latest) == set(expected) and all("sha256" in r for r in latest.values())


def test_a_worker_killed_mid_file_has_its_file_done_elsewhere(tmp_path, cluster):
    inputs, outdir = tmp_path / "in", tmp_path / "out"
    make_takes(inputs, 40.0)
    expected = references(tmp_path, inputs, FILES)
    cluster.scheduler()
    cluster.worker()
    cluster.worker()
    with cluster.client() as client:
        pids = client.run(os.getpid)
        victim = next(address for address, pid in pids.items()
                      if pid == cluster.workers[0].pid)
        run = batch(cluster, outdir, inputs)

        def victim_is_writing():
            busy = client.run(lambda dask_worker: len(dask_worker.state.executing),
                              workers=[victim])
            return busy[victim] and any(n.startswith(".ans-part-") for n in os.listdir(outdir))
        wait_until(lambda: outdir.exists() and victim_is_writing(), run, "a file in progress")
        os.kill(pids[victim], signal.SIGKILL)
        out, err = run.communicate(timeout=120)
    assert run.returncode == 0, err
    assert cluster.workers[0].wait() == -signal.SIGKILL
    assert f"ans batch: {len(FILES)} files: {len(FILES)} denoised, 0 up to date, 0 failed" in out
    assert_complete(outdir, expected)


def test_losing_the_scheduler_ends_the_run_and_a_rerun_resumes(tmp_path, cluster):
    inputs, outdir = tmp_path / "in", tmp_path / "out"
    make_takes(inputs, 20.0)
    expected = references(tmp_path, inputs, FILES)
    environment = dict(os.environ, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="2s")
    cluster.scheduler()
    cluster.worker()
    cluster.client().close()
    run = batch(cluster, outdir, inputs, env=environment)
    wait_until(lambda: finished(outdir) >= 2, run, "two files done")
    cluster.scheduler_process.kill()
    out, err = run.communicate(timeout=60)
    assert run.returncode == 1
    assert f"ans: lost the scheduler ({cluster.address})" in err and "run again to resume" in err
    assert "Traceback" not in err
    cluster.stop()   # the worker too, whatever it was writing
    done = finished(outdir)
    for name in FILES:   # under its final name a file is whole, or absent
        if (outdir / name).exists():
            assert same_audio(outdir / name, expected[name]), name

    cluster.scheduler()
    cluster.worker()
    cluster.client().close()
    rerun = batch(cluster, outdir, inputs)
    out, err = rerun.communicate(timeout=120)
    assert rerun.returncode == 0, err
    assert (f"{len(FILES)} files: {len(FILES) - done} denoised, {done} up to date, "
            "0 failed") in out
    assert_complete(outdir, expected)


def test_an_output_directory_a_worker_does_not_share_is_refused(tmp_path, cluster):
    private = ["unshare", "--mount", "--propagation", "private"]
    inputs, shared = tmp_path / "in", tmp_path / "storage"
    shared.mkdir()
    probe = subprocess.run([*private, "mount", "-t", "tmpfs", "none", str(shared)],
                           capture_output=True)
    if probe.returncode != 0:
        pytest.skip("cannot mount in a private mount namespace here (unshare --mount)")
    make_takes(inputs, 0.5)
    cluster.scheduler()
    cluster.worker()
    # This worker sees an empty file system of its own where the client's output is.
    cluster.worker(private + ["sh", "-c", f"mount -t tmpfs none {shared} && exec \"$@\"", "sh"])
    with cluster.client() as client:
        pids = client.run(os.getpid)
    stranger = next(address for address, pid in pids.items() if pid == cluster.workers[1].pid)
    run = batch(cluster, shared / "out", inputs)
    out, err = run.communicate(timeout=60)
    assert run.returncode == 1
    assert (f"ans: refusing to start:\n  worker {stranger}: does not share {shared}/out with "
            "the client") in err
    assert "storage every worker shares" in err and len(err.splitlines()) == 2
    assert os.listdir(shared / "out") == []
