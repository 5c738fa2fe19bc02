"""The progress bar of `python -m ans denoise` on a terminal, drawn as
ans-denoise draws it: [####......]  42%  550x real time  0:12 left."""

import sys
import time

MIN_SECONDS = 5.0   # shorter files finish before a bar helps
TICK = 0.1          # seconds between redraws
WIDTH = 30


class ProgressBar:
    """The progress callback of files.denoise_file: called with the frames
    done, the frames announced and the rate; close() clears the line. It
    draws only on a terminal and for files longer than MIN_SECONDS."""

    def __init__(self, stream=sys.stderr):
        self.stream = stream
        self.start = time.monotonic()
        self.drawn = self.start
        self.shown = False

    def __call__(self, frames, total, rate):
        now = time.monotonic()
        if now - self.drawn < TICK or total <= MIN_SECONDS * rate or not self.stream.isatty():
            return
        self.drawn = now
        fraction = min(1.0, frames / total)
        wall, done = now - self.start, frames / rate
        filled = int(fraction * WIDTH)
        speed = f"{done / wall:.0f}x real time" if done > 0 and wall > 0 else "--x real time"
        left = "--:-- left"
        if done > 0 and wall > 0:
            seconds = round((total / rate - done) * wall / done)
            left = f"{seconds // 60}:{seconds % 60:02d} left"
        self.stream.write(f"\r[{'#' * filled}{'.' * (WIDTH - filled)}] {100 * fraction:3.0f}%  "
                          f"{speed}  {left}\033[K")
        self.stream.flush()
        self.shown = True

    def close(self):
        if self.shown:
            self.stream.write("\r\033[K")
            self.stream.flush()
