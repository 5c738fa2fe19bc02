"""python -m ans batch on real dask scheduler and worker processes on 127.0.0.1: a worker
killed mid-file, stopped, blind to the output, with a stale view of the inputs, a file that
kills its workers, the scheduler lost."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

import pytest
import soundfile

from ans.batch.manifest import NAME as MANIFEST
from conftest import noisy_signal
from test_batch import references, same_audio, tree

FILES = [f"take{number}.wav" for number in range(8)]


@pytest.fixture
def cluster(tmp_path):
    """Starts a scheduler and workers on demand; stops every process it started."""
    if not shutil.which("dask"):
        why = "dask is not installed (Debian: python3-distributed)"
        if os.environ.get("CI") == "true":
            pytest.fail(f"{why}; scripts/install-deps python installs it")
        pytest.skip(why)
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

    def _start(self, name, command, env=None):
        log = open(self.directory / f"{name}-{len(self.processes)}.log", "w")
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True, env=env)
        log.close()
        self.processes.append(process)
        return process

    def scheduler(self, *options, **environment):
        description = self.directory / f"scheduler-{len(self.processes)}.json"
        self.scheduler_process = self._start("scheduler", [
            "dask", "scheduler", "--host", "127.0.0.1", "--port", "0", *options,
            "--dashboard-address", "127.0.0.1:0", "--scheduler-file", str(description)],
            env=dict(os.environ, **environment))
        deadline = time.monotonic() + 60
        while not description.exists() or not description.read_text():
            assert self.scheduler_process.poll() is None and time.monotonic() < deadline
            time.sleep(0.05)
        self.address = json.loads(description.read_text())["address"]
        self.workers = []
        return self.address

    def worker(self, *options, prefix=(), nanny=False, preload=None, env=None):
        """A worker process of one thread (under a nanny that restarts it, if asked),
        started with this interpreter as a venv's would be."""
        self.workers.append(self._start("worker", env=env, command=[
            *prefix, sys.executable, "-m", "distributed.cli.dask_worker", self.address, *options,
            "--nthreads", "1", "--nanny" if nanny else "--no-nanny",
            "--host", "127.0.0.1", "--dashboard-address", "127.0.0.1:0",
            *(["--preload", str(preload)] if preload else []),
            "--local-directory", str(self.directory / "scratch")]))

    def track(self, process):
        """A process the test started otherwise, stopped with the others."""
        self.processes.append(process)
        return process

    def client(self, security=None):
        from distributed import Client
        client = Client(self.address, security=security)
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


def first_worker(client, cluster):
    """The address of the first worker process the fixture started."""
    return next(address for address, pid in client.run(os.getpid).items()
                if pid == cluster.workers[0].pid)


def executing(client, address):
    """How many tasks the worker at address is running."""
    return client.run(lambda dask_worker: len(dask_worker.state.executing),
                      workers=[address])[address]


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
        victim = first_worker(client, cluster)
        run = batch(cluster, outdir, inputs)

        def victim_is_writing():
            return executing(client, victim) and any(n.startswith(".ans-") and n.endswith(".tmp")
                                                     for n in os.listdir(outdir))
        wait_until(lambda: outdir.exists() and victim_is_writing(), run, "a file in progress")
        os.kill(cluster.workers[0].pid, signal.SIGKILL)
        out, err = run.communicate(timeout=120)
    assert run.returncode == 0, err
    assert cluster.workers[0].wait() == -signal.SIGKILL
    assert f"ans batch: {len(FILES)} files: written {len(FILES)}, skipped 0, failed 0" in out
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
    assert (f"{len(FILES)} files: written {len(FILES) - done}, skipped {done}, "
            "failed 0") in out
    assert_complete(outdir, expected)


def test_a_worker_that_does_not_share_the_output_directory_takes_no_tasks(tmp_path, cluster):
    inputs, shared = tmp_path / "in", tmp_path / "storage"
    shared.mkdir()
    private = isolated(shared)
    make_takes(inputs, 0.5)
    expected = references(tmp_path, inputs, FILES)
    cluster.scheduler()
    # This worker sees an empty file system of its own where the client's output is.
    cluster.worker(prefix=private + ["sh", "-c", f"mount -t tmpfs none {shared} && "
                                                 "exec \"$@\"", "sh"])
    with cluster.client() as client:
        stranger = next(iter(client.run(os.getpid)))
    alone = batch(cluster, shared / "out", inputs)
    out, err = alone.communicate(timeout=60)
    assert alone.returncode == 1 and "Traceback" not in err
    assert (f"ans: worker {stranger} takes no tasks: does not share {shared}/out with the "
            "client") in err
    assert "refusing to go on, no worker can take the files" in err
    assert os.listdir(shared / "out") == [MANIFEST]

    cluster.worker()
    cluster.client().close()
    both = batch(cluster, shared / "out", inputs)
    out, err = both.communicate(timeout=60)
    assert both.returncode == 0, err
    assert_complete(shared / "out", expected)


def test_a_worker_whose_python_lacks_ans_takes_no_tasks(tmp_path, cluster):
    bare = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    if subprocess.run([sys.executable, "-c", "import ans"], env=bare, cwd=tmp_path,
                      capture_output=True).returncode == 0:
        pytest.skip("this interpreter imports ans without PYTHONPATH")
    make_takes(tmp_path / "in", 0.5)
    expected = references(tmp_path, tmp_path / "in", FILES)
    cluster.scheduler()
    cluster.worker(env=bare)   # as /usr/bin/dask worker beside a venv would be
    with cluster.client() as client:
        bare_worker = next(iter(client.scheduler_info()["workers"]))
    alone = batch(cluster, tmp_path / "out", tmp_path / "in")
    out, err = alone.communicate(timeout=60)
    assert alone.returncode == 1 and "Traceback" not in err, err
    assert f"ans: worker {bare_worker} takes no tasks: its Python cannot import ans" in err
    assert "refusing to go on, no worker can take the files" in err
    assert os.listdir(tmp_path / "out") == [MANIFEST]

    cluster.worker()
    cluster.client().close()
    both = batch(cluster, tmp_path / "out", tmp_path / "in")
    out, err = both.communicate(timeout=60)
    assert both.returncode == 0, err
    assert_complete(tmp_path / "out", expected)


def isolated(path):
    """The command prefix of a private mount namespace, where path can be mounted over."""
    private = ["unshare", "--mount", "--propagation", "private"]
    probe = subprocess.run([*private, "mount", "-t", "tmpfs", "none", str(path)],
                           capture_output=True)
    if probe.returncode != 0:
        pytest.skip("cannot mount in a private mount namespace here (unshare --mount)")
    return private


def test_a_worker_with_a_stale_view_of_the_inputs_writes_nothing(tmp_path, cluster):
    inputs, old = tmp_path / "in", tmp_path / "old"
    make_takes(old, 0.5)
    make_takes(inputs, 0.7)   # the inputs as they are now, another length
    expected = references(tmp_path, inputs, FILES)
    outdir = tmp_path / "out"
    cluster.scheduler()
    # This worker sees the old copy under the inputs' path, as a stale cache would show it.
    cluster.worker(prefix=isolated(inputs) + ["sh", "-c", f"mount --bind {old} {inputs} && "
                                                   "exec \"$@\"", "sh"])
    cluster.client().close()
    stale = batch(cluster, outdir, inputs)
    out, err = stale.communicate(timeout=60)
    assert stale.returncode == 1, err
    assert err.count("the input is not the file the client listed") == len(FILES)
    assert "failed 8" in out and set(tree(outdir)) == {MANIFEST}

    cluster.worker()   # one that sees the inputs as they are takes them over
    cluster.client().close()
    mended = batch(cluster, outdir, inputs)
    out, err = mended.communicate(timeout=60)
    assert mended.returncode == 0, err
    assert_complete(outdir, expected)


def test_a_stopped_worker_loses_its_file_and_writes_nothing_once_resumed(tmp_path, cluster):
    inputs, outdir = tmp_path / "in", tmp_path / "out"
    make_takes(inputs, 20.0)
    expected = references(tmp_path, inputs, FILES)
    cluster.scheduler(DASK_DISTRIBUTED__SCHEDULER__WORKER_TTL="3s")
    cluster.worker()
    cluster.worker()
    with cluster.client() as client:
        victim = first_worker(client, cluster)
        run = batch(cluster, outdir, inputs)
        wait_until(lambda: executing(client, victim), run, "a file in progress")
        os.kill(cluster.workers[0].pid, signal.SIGSTOP)
        try:
            out, err = run.communicate(timeout=90)
        finally:
            os.kill(cluster.workers[0].pid, signal.SIGCONT)
    assert run.returncode == 0, err
    assert f"ans batch: {len(FILES)} files: written {len(FILES)}" in out
    assert_complete(outdir, expected)
    time.sleep(2)   # the resumed worker finishes its file: the run is over, it writes nothing
    assert_complete(outdir, expected)


def test_a_file_that_kills_its_worker_is_given_up_alone(tmp_path, cluster):
    inputs, outdir = tmp_path / "in", tmp_path / "out"
    make_takes(inputs, 1.0)
    expected = references(tmp_path, inputs, FILES)
    shutil.copy(inputs / FILES[0], inputs / "poison.wav")
    # Stands for a file that exhausts a worker's memory: its worker dies at once.
    (tmp_path / "poison.py").write_text(
        "import os\n"
        "import ans.files\n"
        "real = getattr(ans.files, 'unpoisoned', ans.files.denoise_file)\n"
        "ans.files.unpoisoned = real\n"
        "def denoise_file(source, target, **options):\n"
        "    if os.path.realpath(source).endswith('poison.wav'):\n"
        "        os._exit(9)\n"
        "    return real(source, target, **options)\n"
        "ans.files.denoise_file = denoise_file\n")
    cluster.scheduler(DASK_DISTRIBUTED__SCHEDULER__ALLOWED_FAILURES="1")
    for _ in range(2):
        cluster.worker(nanny=True, preload=tmp_path / "poison.py")
    cluster.client().close()
    run = batch(cluster, outdir, inputs)
    out, err = run.communicate(timeout=120)
    assert run.returncode == 1, err
    assert f"ans: {inputs}/poison.wav: the workers processing it died " in err
    assert f"{len(FILES) + 1} files: written {len(FILES)}, skipped 0, failed 0, given up 1" in out
    records = {record["output"]: record for record in map(json.loads, (
        outdir / MANIFEST).read_text().splitlines())}
    assert records["poison.wav"]["status"] == "given up"
    del records["poison.wav"]
    (outdir / MANIFEST).write_text("".join(json.dumps(r) + "\n" for r in records.values()))
    assert_complete(outdir, expected)


def test_a_cluster_speaking_tls_only_to_holders_of_its_certificate(tmp_path, cluster):
    from distributed.security import Security
    key, certificate = tmp_path / "key.pem", tmp_path / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=localhost", "-keyout", str(key), "-out", str(certificate)],
                   check=True, capture_output=True)
    tls = ["--tls-ca-file", str(certificate), "--tls-cert", str(certificate),
           "--tls-key", str(key)]
    inputs, outdir = tmp_path / "in", tmp_path / "out"
    make_takes(inputs, 0.5)
    expected = references(tmp_path, inputs, FILES)
    cluster.scheduler("--protocol", "tls", *tls)
    assert cluster.address.startswith("tls://127.0.0.1:")
    cluster.worker(*tls)
    cluster.client(Security(tls_ca_file=str(certificate), tls_client_cert=str(certificate),
                            tls_client_key=str(key), require_encryption=True)).close()
    holder = dict(os.environ, DASK_DISTRIBUTED__COMM__REQUIRE_ENCRYPTION="True",
                  DASK_DISTRIBUTED__COMM__TLS__CA_FILE=str(certificate),
                  DASK_DISTRIBUTED__COMM__TLS__CLIENT__CERT=str(certificate),
                  DASK_DISTRIBUTED__COMM__TLS__CLIENT__KEY=str(key))
    run = batch(cluster, outdir, inputs, env=holder)
    out, err = run.communicate(timeout=60)
    assert run.returncode == 0, err
    assert_complete(outdir, expected)

    stranger = batch(cluster, tmp_path / "other", inputs,
                     env=dict(os.environ, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="3s"))
    out, err = stranger.communicate(timeout=60)
    assert stranger.returncode == 1 and "Traceback" not in err
    assert f"ans: cannot reach the scheduler at {cluster.address}" in err
