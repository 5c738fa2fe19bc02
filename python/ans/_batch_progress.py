"""The batch's progress line on a terminal and its closing summary."""

import sys
import time


def _hours(seconds):
    return f"{seconds / 3600:.2f} h" if seconds >= 360 else f"{seconds / 60:.1f} min"


def _elapsed(seconds):
    if seconds < 60:
        return f"{seconds:.1f} s"
    minutes, seconds = divmod(round(seconds), 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours} h {minutes} min" if hours else f"{minutes} min {seconds} s"


class Progress:
    """Counts the finished files; redraws one line on a terminal, if asked to show anything."""

    def __init__(self, total, quiet=False, stream=None):
        self.stream = stream if stream is not None else sys.stderr
        self.quiet = quiet
        self.live = not quiet and self.stream.isatty()
        self.total = total
        self.counts = {"denoised": 0, "skipped": 0, "failed": 0}
        self.audio_seconds = 0.0
        self.started = time.monotonic()

    def _speed(self):
        elapsed = max(time.monotonic() - self.started, 1e-9)
        return self.audio_seconds / elapsed

    def failed(self, name, reason):
        """A file's failure, on a line of its own (also when quiet)."""
        self._clear()
        print(f"ans: {name}: {reason}", file=sys.stderr, flush=True)
        self._draw()

    def notice(self, message):
        """What had to change for a file (a format's fallback), unless quiet."""
        if not self.quiet:
            self._clear()
            print(f"ans: {message}", file=sys.stderr, flush=True)
            self._draw()

    def done(self, result):
        self.counts[result.status] += 1
        if result.status == "denoised":
            self.audio_seconds += result.duration
        self._draw()

    def _clear(self):
        if self.live:
            self.stream.write("\r\033[K")

    def _draw(self):
        if not self.live:
            return
        finished = sum(self.counts.values())
        line = (f"ans batch: {finished}/{self.total} files, {_hours(self.audio_seconds)} "
                f"of audio, {self._speed():.0f}x real time")
        if self.counts["failed"]:
            line += f", {self.counts['failed']} failed"
        self.stream.write("\r\033[K" + line)
        self.stream.flush()

    def summary(self, outdir):
        self._clear()
        if self.quiet:
            return
        counts = self.counts
        work = f"{_hours(self.audio_seconds)} of audio" if counts["denoised"] else "nothing"
        speed = f" ({self._speed():.0f}x real time)" if counts["denoised"] else ""
        print(f"ans batch: {self.total} file{'' if self.total == 1 else 's'}: "
              f"{counts['denoised']} denoised, {counts['skipped']} up to date, "
              f"{counts['failed']} failed; {work} in "
              f"{_elapsed(time.monotonic() - self.started)}{speed}, into {outdir}", flush=True)
