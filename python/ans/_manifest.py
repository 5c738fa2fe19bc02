"""The batch manifest: one JSON line per finished file, kept in the output directory.

Runs append under an exclusive lock on the manifest itself, so several runs
into one directory (from one machine or several sharing the storage) never
interleave or tear each other's lines. The file is only ever appended to.
"""

import fcntl
import json
import os

NAME = "ans-manifest.jsonl"


def _records(path):
    try:
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue  # a line torn by a run killed while writing it
                if isinstance(record, dict) and isinstance(record.get("output"), str):
                    yield record
    except FileNotFoundError:
        return


class Manifest:
    def __init__(self, outdir):
        self.path = os.path.join(outdir, NAME)

    def latest(self):
        """The last record of each output, keyed by its path relative to the directory."""
        return {record["output"]: record for record in _records(self.path)}

    def append(self, record):
        line = (json.dumps(record, sort_keys=True) + "\n").encode("utf-8")
        fd = os.open(self.path, os.O_RDWR | os.O_APPEND | os.O_CREAT, 0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
            # A run killed mid-line leaves no newline: start ours on a line of its own.
            end = os.lseek(fd, 0, os.SEEK_END)
            if end > 0 and os.pread(fd, 1, end - 1) != b"\n":
                line = b"\n" + line
            os.write(fd, line)
            os.fsync(fd)
        finally:
            os.close(fd)
