"""The batch's progress bar on a terminal, its messages and its closing tally."""

import sys
import time

REDRAW_S = 0.1
BAR = 24


def _hours(seconds):
    return f"{seconds / 3600:.2f} h" if seconds >= 360 else f"{seconds / 60:.1f} min"


def _elapsed(seconds):
    if seconds < 60:
        return f"{seconds:.1f} s"
    minutes, seconds = divmod(round(seconds), 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours} h {minutes} min" if hours else f"{minutes} min {seconds} s"


class Progress:
    """Counts what becomes of the files; redraws one bar on a terminal unless quiet.

    The real-time factor is the audio this run denoised over this run's
    time: files found up to date count in the tally, not in the speed.
    """

    def __init__(self, total, quiet=False, stream=None):
        self.stream = stream if stream is not None else sys.stderr
        self.quiet = quiet
        self.live = not quiet and self.stream.isatty()
        self.total = total
        self.counts = {"denoised": 0, "skipped": 0, "failed": 0, "given up": 0}
        self.audio_seconds = 0.0
        self.started = time.monotonic()
        self._drawn = 0.0

    def _speed(self):
        return self.audio_seconds / max(time.monotonic() - self.started, 1e-9)

    def _line(self, text):
        self._clear()
        print(f"ans: {text}", file=sys.stderr, flush=True)
        self._draw(force=True)

    def failed(self, name, reason):
        """A file's failure, on a line of its own (also when quiet)."""
        self._line(f"{name}: {reason}")

    def warn(self, message):
        """What the user should know even when quiet."""
        self._line(message)

    def notice(self, message):
        """What had to change for a file (a format's fallback), unless quiet."""
        if not self.quiet:
            self._line(message)

    def done(self, result):
        self.counts[result.status] += 1
        if result.status == "denoised":
            self.audio_seconds += result.duration
        self._draw()

    def _clear(self):
        if self.live:
            self.stream.write("\r\033[K")

    def _draw(self, force=False):
        now = time.monotonic()
        if not self.live or not force and now - self._drawn < REDRAW_S:
            return
        self._drawn = now
        finished = sum(self.counts.values())
        filled = BAR * finished // max(self.total, 1)
        line = (f"[{'#' * filled}{'.' * (BAR - filled)}] {finished}/{self.total} files, "
                f"{_hours(self.audio_seconds)} of audio, {self._speed():.0f}x real time")
        trouble = self.counts["failed"] + self.counts["given up"]
        if trouble:
            line += f", {trouble} failed"
        self.stream.write("\r\033[K" + line)
        self.stream.flush()

    def tally(self):
        counts = self.counts
        return (f"written {counts['denoised']}, skipped {counts['skipped']}, "
                f"failed {counts['failed']}, given up {counts['given up']}")

    def summary(self, outdir):
        self._clear()
        if self.quiet:
            return
        work = f"{_hours(self.audio_seconds)} of audio" if self.counts["denoised"] else "nothing"
        speed = f" ({self._speed():.0f}x real time)" if self.counts["denoised"] else ""
        print(f"ans batch: {self.total} file{'' if self.total == 1 else 's'}: {self.tally()}; "
              f"{work} in {_elapsed(time.monotonic() - self.started)}{speed}, into {outdir}",
              flush=True)
