"""python -m ans batch on local clusters of worker processes, against ans-denoise."""

import json
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest
import soundfile

from ans.batch.manifest import NAME as MANIFEST
from conftest import noisy_signal, program

# name, rate, channels, subtype, seconds: formats, rates and channel counts
# the tool handles, one long enough to stream many thousands of blocks.
GOOD = [("speech.wav", 48000, 2, "PCM_16", 3.0),
        ("sub/deeper/wide.flac", 16000, 1, "PCM_24", 2.0),
        ("sub/three.aiff", 44100, 3, "FLOAT", 1.0),
        ("voice.ogg", 8000, 1, "VORBIS", 2.0),
        ("long.wav", 8000, 1, "PCM_16", 300.0)]
GOOD_NAMES = [name for name, *_ in GOOD]
OPTIONS = ["-d", "-30", "--frame-ms", "20"]


def run(*args, **options):
    return subprocess.run([sys.executable, "-m", "ans", *map(str, args)],
                          capture_output=True, text=True, **options)


def same_audio(path, reference):
    """Same format, rate, channels and length, and bit-identical samples."""
    a, b = soundfile.info(path), soundfile.info(reference)
    if (a.format, a.subtype, a.samplerate, a.channels, a.frames) != \
            (b.format, b.subtype, b.samplerate, b.channels, b.frames):
        return False
    x, _ = soundfile.read(path, dtype="float64", always_2d=True)
    y, _ = soundfile.read(reference, dtype="float64", always_2d=True)
    return np.array_equal(x.view(np.uint64), y.view(np.uint64))


def make_inputs(directory):
    for seed, (name, rate, channels, subtype, seconds) in enumerate(GOOD):
        path = directory / name
        path.parent.mkdir(parents=True, exist_ok=True)
        soundfile.write(path, noisy_signal(rate, channels, seconds, seed), rate, subtype=subtype)
    (directory / "sub" / "damaged.wav").write_bytes(b"RIFF\x24\x00\x00\x00WAVEfmt \x02garbage")
    (directory / "notes.txt").write_text("not sound")
    (directory / ".hidden.wav").write_bytes(b"an editor's leftover")


def references(tmp_path, inputs, names, *options):
    """ans-denoise's output of each input it can write with these options, by name."""
    tool, out = program("ANS_DENOISE"), tmp_path / "reference"
    out.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([tool, "-q", *options, "-o", out, *(inputs / name for name in names)],
                   stderr=subprocess.DEVNULL)
    written = {name: out / os.path.basename(name) for name in names}
    return {name: path for name, path in written.items() if path.exists()}


def manifest(outdir):
    return [json.loads(line) for line in (outdir / MANIFEST).read_text().splitlines()]


def tree(outdir):
    """Every file under outdir, hidden ones included, with its modification time."""
    found = {}
    for root, _, names in os.walk(outdir):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, outdir)] = os.stat(path).st_mtime_ns
    return found


def snapshot(directory):
    return {path: (directory / path).read_bytes() for path in tree(directory)}


def test_a_batch_matches_the_tool_reports_the_damaged_file_and_resumes(tmp_path):
    inputs, outdir = tmp_path / "in", tmp_path / "out"
    make_inputs(inputs)
    originals = snapshot(inputs)
    expected = references(tmp_path, inputs, GOOD_NAMES, *OPTIONS)

    first = run("batch", "-o", outdir, "-j", 3, *OPTIONS, inputs)
    assert first.returncode == 1, first.stderr
    assert (f"ans: {inputs}/sub/damaged.wav: cannot read audio: " in first.stderr)
    assert "ans batch: 6 files: written 5, skipped 0, failed 1, given up 0;" in first.stdout
    assert set(tree(outdir)) == {MANIFEST} | set(expected)  # nothing hidden left behind
    for name, reference in expected.items():
        assert same_audio(outdir / name, reference), name
    records = {record["output"]: record for record in manifest(outdir)}
    assert set(records) == set(expected) | {"sub/damaged.wav"}
    assert "cannot read audio" in records["sub/damaged.wav"]["error"]
    long = records["long.wav"]
    assert (long["input"], long["size"], long["duration"], long["rate"]) == \
        (str(inputs / "long.wav"), os.path.getsize(inputs / "long.wav"),
         int(8000 * 300.0 + 37) / 8000, 8000)
    assert all(records[name]["sha256"] and records[name]["seconds"] > 0 for name in expected)

    # A rerun does no work: only the damaged file is tried (and reported) again.
    before = tree(outdir)
    again = run("batch", "-o", outdir, *OPTIONS, inputs)
    assert again.returncode == 1 and "damaged.wav: cannot read audio" in again.stderr
    assert "skipped 5, failed 1" in again.stdout
    after = tree(outdir)
    assert {name: after[name] for name in expected} == {name: before[name] for name in expected}

    # Without the damaged file, a rerun succeeds; an output that no longer matches
    # its record and an input that changed are the only ones redone. A line torn
    # by a run killed while writing it is passed over, and the next starts anew.
    with open(outdir / MANIFEST, "a") as torn:
        torn.write('{"output": "long.wav", "sha256": "0')
    (inputs / "sub" / "damaged.wav").unlink()
    del originals["sub/damaged.wav"]
    (outdir / "speech.wav").write_bytes(b"damaged since")
    os.utime(inputs / "voice.ogg", ns=(1, 1))
    mended = run("batch", "-o", outdir, *OPTIONS, inputs)
    assert mended.returncode == 0, mended.stderr
    assert "5 files: written 2, skipped 3, failed 0" in mended.stdout
    now = tree(outdir)
    assert {name for name in expected if now[name] != after[name]} == {"speech.wav", "voice.ogg"}
    assert same_audio(outdir / "speech.wav", expected["speech.wav"])
    lines = (outdir / MANIFEST).read_text().splitlines()
    assert [line for line in lines if line.endswith('"sha256": "0')] == [lines[-3]]
    assert all(json.loads(line) for line in lines[-2:])

    # --force redoes everything; other options redo everything without it.
    forced = run("batch", "-o", outdir, *OPTIONS, "--force", "-q", inputs)
    assert (forced.returncode, forced.stdout, forced.stderr) == (0, "", "")
    assert all(tree(outdir)[name] != now[name] for name in expected)
    floats = references(tmp_path / "float", inputs, GOOD_NAMES, *OPTIONS, "--float")
    assert len(floats) == 3   # FLAC and Ogg hold no float samples
    other = run("batch", "-o", outdir, *OPTIONS, "--float", inputs)
    assert other.returncode == 1 and "written 3, skipped 0, failed 2" in other.stdout
    assert (f"ans: {inputs}/voice.ogg: {outdir}/voice.ogg: OGG (OGG Container format) cannot "
            "hold 32-bit float samples (--float)") in other.stderr
    for name, reference in floats.items():
        assert same_audio(outdir / name, reference), name
    wide = references(tmp_path / "24", inputs, GOOD_NAMES, *OPTIONS, "--bits", "24")
    assert len(wide) == 4   # Ogg holds no integers
    bits = run("batch", "-o", outdir, *OPTIONS, "--bits", "24", inputs)
    assert bits.returncode == 1 and "written 4, skipped 0, failed 1" in bits.stdout
    for name, reference in wide.items():
        assert same_audio(outdir / name, reference), name
        assert soundfile.info(outdir / name).subtype == "PCM_24", name
    latest = [json.loads(line) for line in (outdir / MANIFEST).read_text().splitlines()[-5:]]
    assert {r["options"].get("bits") for r in latest if "sha256" in r} == {"24"}
    assert snapshot(inputs) == originals   # inputs are never written


def test_two_runs_at_once_into_one_directory(tmp_path):
    inputs, outdir = tmp_path / "in", tmp_path / "out"
    make_inputs(inputs)
    (inputs / "sub" / "damaged.wav").unlink()
    expected = references(tmp_path, inputs, GOOD_NAMES)
    command = [sys.executable, "-m", "ans", "batch", "-q", "-j", "2", "-o", str(outdir),
               str(inputs)]
    runs = [subprocess.Popen(command, stderr=subprocess.PIPE, text=True) for _ in range(2)]
    for process in runs:
        assert process.wait(timeout=120) == 0, process.stderr.read()
    assert set(tree(outdir)) == {MANIFEST} | set(expected)
    for name, reference in expected.items():
        assert same_audio(outdir / name, reference), name
    records = manifest(outdir)   # every line whole
    assert {record["output"] for record in records} == set(expected)
    latest = {record["output"]: record for record in records}
    for name in expected:   # the last word on each output is true of it
        digest = subprocess.run(["sha256sum", outdir / name], capture_output=True, text=True)
        assert latest[name]["sha256"] == digest.stdout.split()[0], name


def test_the_python_function_on_a_client_of_ones_own(tmp_path):
    from distributed import Client, LocalCluster
    from ans.batch import denoise_files
    inputs = tmp_path / "in"
    make_inputs(inputs)
    expected = references(tmp_path, inputs, GOOD_NAMES)
    with LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                      local_directory=tmp_path / "scratch") \
            as cluster, Client(cluster) as client:
        results = denoise_files([inputs / "speech.wav", inputs / "sub", inputs / "gone.wav"],
                                tmp_path / "out", client=client)
        again = denoise_files([inputs / "speech.wav"], tmp_path / "out", client=client)
    by_output = {os.path.relpath(result.output, tmp_path / "out"): result for result in results}
    assert {name: result.status for name, result in by_output.items()} == {
        "speech.wav": "denoised", "deeper/wide.flac": "denoised", "three.aiff": "denoised",
        "damaged.wav": "failed", "gone.wav": "failed"}
    assert "cannot read audio" in by_output["damaged.wav"].error
    assert by_output["gone.wav"].error == "cannot open: No such file or directory"
    assert by_output["speech.wav"].duration == pytest.approx(3.0 + 37 / 48000)
    assert same_audio(tmp_path / "out" / "deeper/wide.flac", expected["sub/deeper/wide.flac"])
    assert [result.status for result in again] == ["skipped"]


def test_the_manifest_records_the_mode_and_a_change_of_mode_redoes_the_files(tmp_path):
    inputs, outdir = tmp_path / "in", tmp_path / "out"
    inputs.mkdir()
    for seed, (name, rate) in enumerate((("a.wav", 16000), ("b.wav", 48000))):
        soundfile.write(inputs / name, noisy_signal(rate, 1, 1.5, seed), rate, subtype="FLOAT")
    names = ["a.wav", "b.wav"]
    speech = references(tmp_path / "speech", inputs, names, "--mode", "speech")
    plain = references(tmp_path / "plain", inputs, names)

    first = run("batch", "-o", outdir, "-j", 2, inputs)
    assert first.returncode == 0, first.stderr
    assert all(same_audio(outdir / name, plain[name]) for name in names)
    assert {r["options"]["mode"] for r in manifest(outdir)} == {"default"}

    changed = run("batch", "-o", outdir, "-j", 2, "--mode", "speech", inputs)
    assert changed.returncode == 0, changed.stderr
    assert "2 files: written 2, skipped 0" in changed.stdout
    assert all(same_audio(outdir / name, speech[name]) for name in names)
    assert {r["options"]["mode"] for r in manifest(outdir)[-2:]} == {"speech"}
    again = run("batch", "-o", outdir, "--mode", "speech", inputs)
    assert "2 files: written 0, skipped 2" in again.stdout


@pytest.mark.parametrize("arguments, status, message", [
    (["-o", "{tmp}/in", "{tmp}/in"], 2, "{tmp}/in is the output directory"),
    (["-o", "{tmp}/out", "{tmp}/in/speech.wav", "{tmp}/in/sub"], 0, None),
    (["-o", "{tmp}/out", "{tmp}/in/speech.wav", "{tmp}/other"], 2,
     "{tmp}/other/speech.wav and {tmp}/in/speech.wav would both be written to "
     "{tmp}/out/speech.wav"),
    (["-o", "{tmp}/in", "{tmp}/in/speech.wav"], 2,
     "its output {tmp}/in/speech.wav is an input file, which is never written"),
    (["-o", "{tmp}/out", "-d", "30", "{tmp}/in"], 2, "30 dB is out of range"),
    (["-o", "{tmp}/out", "--jobs", "2", "--scheduler", "tcp://127.0.0.1:9", "{tmp}/in"], 2,
     "--jobs sets the size of the local cluster"),
    (["-o", "{tmp}/out", "--scheduler", "tcp://127.0.0.1:9", "{tmp}/in"], 1,
     "cannot reach the scheduler at tcp://127.0.0.1:9"),
])
def test_command_refusals_before_any_file_is_written(tmp_path, arguments, status, message):
    """Each refusal names what is wrong; the one valid line shows the table's inputs exist."""
    for directory in ("in", "in/sub", "other"):
        (tmp_path / directory).mkdir(exist_ok=True)
    for name in ("in/speech.wav", "in/sub/three.aiff", "in/three.aiff", "other/speech.wav"):
        soundfile.write(tmp_path / name, noisy_signal(8000, 1, 0.1), 8000)
    originals = snapshot(tmp_path)
    environment = dict(os.environ, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="1s")
    result = run("batch", "-q", *(a.format(tmp=tmp_path) for a in arguments), env=environment)
    assert result.returncode == status, result.stderr
    if message is None:
        return
    assert message.format(tmp=tmp_path) in result.stderr
    assert "Traceback" not in result.stderr
    assert snapshot(tmp_path) == originals


def test_a_tampered_output_directory_writes_nowhere_else(tmp_path):
    """A FIFO among the inputs, planted links and a broken manifest: nothing hangs,
    nothing is written outside OUTDIR, each case is named."""
    inputs, outdir, elsewhere = tmp_path / "in", tmp_path / "out", tmp_path / "elsewhere"
    for directory in (inputs / "sub", outdir, elsewhere):
        directory.mkdir(parents=True)
    for name in ("a.wav", "sub/b.wav"):
        soundfile.write(inputs / name, noisy_signal(8000, 1, 0.2), 8000)
    os.mkfifo(inputs / "x.wav")
    (elsewhere / "target").write_text("untouched")
    os.symlink(elsewhere, outdir / "sub")
    os.symlink(elsewhere / "target", outdir / MANIFEST)
    linked = run("batch", "-q", "-o", outdir, inputs, timeout=60)
    assert linked.returncode == 1 and "Traceback" not in linked.stderr
    assert f"{outdir}/{MANIFEST} is a symbolic link; refusing to follow it" in linked.stderr

    os.unlink(outdir / MANIFEST)
    os.mkfifo(outdir / MANIFEST)
    piped = run("batch", "-q", "-o", outdir, inputs, timeout=60)
    assert piped.returncode == 1
    assert f"{outdir}/{MANIFEST} is not a regular file" in piped.stderr

    os.unlink(outdir / MANIFEST)
    (outdir / MANIFEST).write_bytes(b'{"output": "a.wav", "sha256": "\xff"}\n'
                                    + b"[" * 100000 + b"\n" + b"[1, 2]\n")
    tampered = run("batch", "-q", "-o", outdir, inputs, timeout=60)
    assert tampered.returncode == 1 and "Traceback" not in tampered.stderr
    for line, why in ((1, "not UTF-8"), (2, "nested too deeply"),
                      (3, "not a record of an output")):
        assert f"ans: {outdir}/{MANIFEST} line {line}: {why}; ignored" in tampered.stderr
    assert f"ans: {inputs}/x.wav: is a FIFO, not a regular file" in tampered.stderr
    assert f"{outdir}/sub is not a directory but a link or a file; not followed" \
        in tampered.stderr
    assert os.listdir(elsewhere) == ["target"] and (elsewhere / "target").read_text() == "untouched"
    assert soundfile.info(outdir / "a.wav").frames == 1637
    assert {name for name in os.listdir(outdir)} == {"a.wav", "sub", MANIFEST}


def test_sigterm_ends_the_run_cleanly_and_the_rerun_finishes(tmp_path):
    inputs, outdir, scratch = tmp_path / "in", tmp_path / "out", tmp_path / "tmp"
    inputs.mkdir()
    scratch.mkdir()
    for number in range(6):
        soundfile.write(inputs / f"take{number}.wav", noisy_signal(48000, 2, 20.0, number),
                        48000)
    environment = dict(os.environ, TMPDIR=str(scratch))
    command = [sys.executable, "-m", "ans", "batch", "-j", "2", "-o", str(outdir), str(inputs)]
    for stop in (signal.SIGTERM, signal.SIGHUP):
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, env=environment)
        deadline = time.monotonic() + 60
        while not outdir.exists() or not any(n.endswith(".tmp") for n in os.listdir(outdir)):
            assert process.poll() is None and time.monotonic() < deadline
            time.sleep(0.01)
        process.send_signal(stop)
        out, err = process.communicate(timeout=60)
        assert process.returncode == 128 + stop, err
        assert f"ans: stopped by {stop.name}; " in err and "Traceback" not in err
        assert os.listdir(scratch) == []
        assert not [name for name in os.listdir(outdir) if name.startswith(".")]
    done = run("batch", "-o", outdir, inputs, env=environment)
    assert done.returncode == 0 and "6 files: written " in done.stdout
    assert not [name for name in os.listdir(outdir) if name.startswith(".")]


def test_results_come_in_input_order(tmp_path):
    from ans.batch import denoise_files
    names = ["o1.wav", "o4.wav", "obad.wav", "o9.wav", "o20.wav"]
    inputs = tmp_path / "in"
    inputs.mkdir()
    for number, name in enumerate(names):
        seconds = 0.1 if name == "o1.wav" else 3.0 / (number + 1)
        soundfile.write(inputs / name, noisy_signal(16000, 1, seconds), 16000)
    (inputs / "obad.wav").write_bytes(b"RIFF")
    results = denoise_files([inputs / name for name in names], tmp_path / "out", jobs=2)
    assert [os.path.basename(result.input) for result in results] == names
    assert [result.status for result in results] == ["denoised"] * 2 + ["failed"] + \
        ["denoised"] * 2


def test_a_full_disk_stops_the_run_with_every_record_whole(tmp_path):
    inputs, outdir = tmp_path / "in", tmp_path / "full"
    inputs.mkdir()
    outdir.mkdir()
    for number in range(8):
        soundfile.write(inputs / f"take{number}.wav", noisy_signal(8000, 1, 5.0, number), 8000)
    script = (f"mount -t tmpfs -o size=300k none {outdir} || exit 99; "
              f"{sys.executable} -m ans batch -j 1 -o {outdir} {inputs}; "
              f"echo $? > {tmp_path}/status; "
              f"cp {outdir}/{MANIFEST} {tmp_path}/manifest")
    result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                             script], capture_output=True, text=True, timeout=120)
    if result.returncode == 99 or not (tmp_path / "status").exists():
        pytest.skip("cannot mount in a private mount namespace here (unshare --mount)")
    assert (tmp_path / "status").read_text().strip() == "1", result.stderr
    # The output or the manifest's next line, whichever meets the full disk first.
    assert f"{outdir}" in result.stderr and "out of space (the disk or the quota is " \
        "full); stopped. Make room and run the same command again to resume" in result.stderr
    assert "Traceback" not in result.stderr
    records = [json.loads(line) for line in (tmp_path / "manifest").read_text().splitlines()]
    assert sum("sha256" in record for record in records) < 8


def test_verify_finds_an_output_changed_behind_its_size_and_time(tmp_path):
    inputs, outdir = tmp_path / "in", tmp_path / "out"
    inputs.mkdir()
    for name in ("a.wav", "b.wav"):
        soundfile.write(inputs / name, noisy_signal(16000, 1, 1.0), 16000)
    assert run("batch", "-q", "-j", "1", "-o", outdir, inputs).returncode == 0
    good = (outdir / "a.wav").read_bytes()
    status = os.stat(outdir / "a.wav")
    with open(outdir / "a.wav", "r+b") as damaged:
        damaged.seek(1000)
        damaged.write(b"\x00" * 16)
    os.utime(outdir / "a.wav", ns=(status.st_atime_ns, status.st_mtime_ns))
    trusting = run("batch", "-j", "1", "-o", outdir, inputs)
    assert "written 0, skipped 2" in trusting.stdout
    checked = run("batch", "--verify", "-j", "1", "-o", outdir, inputs)
    assert checked.returncode == 0 and "written 1, skipped 1" in checked.stdout
    assert (outdir / "a.wav").read_bytes() == good


def test_a_killed_or_stopped_run_does_not_keep_its_directory(tmp_path):
    inputs, outdir = tmp_path / "in", tmp_path / "out"
    inputs.mkdir()
    for number in range(6):
        soundfile.write(inputs / f"take{number}.wav", noisy_signal(48000, 2, 20.0, number),
                        48000)
    command = [sys.executable, "-m", "ans", "batch", "-j", "2", "-o", str(outdir), str(inputs)]

    def started():
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, env=dict(os.environ, ANS_BATCH_LEASE_SECONDS="2"))
        deadline = time.monotonic() + 60
        while not holds_the_lease(process) or \
                not any(n.endswith(".tmp") for n in os.listdir(outdir)):
            assert process.poll() is None and time.monotonic() < deadline
            time.sleep(0.01)
        return process

    def holds_the_lease(process):
        try:
            return json.loads((outdir / ".ans-run").read_text())["pid"] == process.pid
        except (OSError, ValueError):
            return False

    killed = started()
    killed.kill()   # its lease and temporary files stay; its process is gone
    killed.communicate()
    assert ".ans-run" in os.listdir(outdir)
    stopped = started()   # takes over at once from a process of this host that is gone
    stopped.send_signal(signal.SIGSTOP)
    try:
        second = run("batch", "-j", "2", "-o", outdir, inputs, timeout=60,
                     env=dict(os.environ, ANS_BATCH_LEASE_SECONDS="2"))
    finally:
        stopped.send_signal(signal.SIGCONT)
    out, err = stopped.communicate(timeout=60)
    assert second.returncode == 0, second.stderr
    assert "ans: waiting for the run of " in second.stderr and "6 files: written " in second.stdout
    assert stopped.returncode == 1 and f"another run took over {outdir}; stopping" in err
    assert not [name for name in os.listdir(outdir) if name.startswith(".")]
    again = run("batch", "-o", outdir, inputs)
    assert "written 0, skipped 6" in again.stdout
