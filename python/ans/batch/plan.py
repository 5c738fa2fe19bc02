"""What a run does: one job per input file, in input order, and the tasks they form.

The inputs are listed and each is stat'ed once on the client; the output
tree mirrors the input tree. Short files are grouped into tasks of similar
size (the time a file takes grows with its size), long ones go alone, and
the tasks are handed out the largest first so that no long file starts
last and finishes alone.
"""

import dataclasses
import functools
import os
import stat

from .._errors import FileError
from .identity import not_regular

GROUP_MAX_BYTES = 8 << 20   # about a second of work for one worker thread
GROUP_MAX_FILES = 256
TASKS_PER_THREAD = 4        # tasks a thread gets at least, for an even finish


class PlanError(Exception):
    """The inputs cannot be planned: two share an output, an output is an input."""


@dataclasses.dataclass
class Job:
    index: int      # position in input order
    source: str     # absolute
    output: str     # relative to the output directory
    size: int = 0
    mtime_ns: int = 0
    error: str = None
    present: tuple = None   # (size, mtime_ns) of the output found in place


@functools.lru_cache(maxsize=None)
def _is_sound_extension(extension):
    from soundfile import _formats as numbers
    from .._formats import major_format_for
    try:
        return major_format_for("x" + extension) != numbers["RAW"]
    except FileError:
        return False


def is_sound_name(name):
    """Whether name's extension is one libsndfile reads by itself (raw files need their
    layout given, so they are not)."""
    return _is_sound_extension(os.path.splitext(name)[1].lower())


def _walk(directory, outdir_real):
    """The sound files under directory, hidden ones and the output directory left out."""
    for root, dirs, names in os.walk(directory):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and os.path.realpath(os.path.join(root, d)) != outdir_real)
        for name in sorted(names):
            if not name.startswith(".") and is_sound_name(name):
                path = os.path.join(root, name)
                yield path, os.path.relpath(path, directory)


def plan(paths, outdir):
    """One job per input file, with what a stat of its input and output says; refuses
    inputs that would share or overwrite an output."""
    outdir_real = os.path.realpath(outdir)
    jobs, claimed = [], {}
    for path in map(os.fspath, paths):
        if os.path.isdir(path):
            if os.path.realpath(path) == outdir_real:
                raise PlanError(f"{path} is the output directory: the outputs would replace "
                                "the inputs")
            found = _walk(path, outdir_real)
        else:
            found = [(path, os.path.basename(path))]
        for source, output in found:
            source = os.path.abspath(source)
            other = claimed.setdefault(output, source)
            if other == source:
                jobs.append(Job(len(jobs), source, output))
            elif not os.path.exists(other) or not os.path.samefile(other, source):
                raise PlanError(f"{source} and {other} would both be written to "
                                f"{os.path.join(outdir, output)}")
    inputs = set()
    for job in jobs:
        try:
            status = os.stat(job.source)
        except OSError as error:
            job.error = f"cannot open: {error.strerror}"
            continue
        job.size, job.mtime_ns = status.st_size, status.st_mtime_ns
        job.error = not_regular(status.st_mode)
        inputs.add((status.st_dev, status.st_ino))
    for job in jobs:
        try:
            status = os.lstat(os.path.join(outdir, job.output))
        except OSError:
            continue
        if (status.st_dev, status.st_ino) in inputs:
            raise PlanError(f"{job.source}: its output {os.path.join(outdir, job.output)} "
                            "is an input file, which is never written")
        if stat.S_ISREG(status.st_mode):
            job.present = (status.st_size, status.st_mtime_ns)
    return jobs


def group(jobs, threads):
    """The jobs as tasks (lists of jobs) of similar size, the largest first."""
    jobs = sorted(jobs, key=lambda job: -job.size)
    total = sum(job.size for job in jobs)
    target = max(1, min(GROUP_MAX_BYTES, total // (TASKS_PER_THREAD * max(1, threads))))
    tasks, current, size = [], [], 0
    for job in jobs:
        if job.size >= target:
            tasks.append([job])
            continue
        current.append(job)
        size += job.size
        if size >= target or len(current) >= GROUP_MAX_FILES:
            tasks.append(current)
            current, size = [], 0
    if current:
        tasks.append(current)
    return tasks
