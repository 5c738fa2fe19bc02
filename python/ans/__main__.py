"""Command line: python -m ans denoise IN OUT | plot NOISY DENOISED -o PNG | batch -o DIR IN..."""

import argparse
import math
import os
import signal
import sys
import threading

from . import _arguments as check
from . import __version__
from .batch import command as _batch_command
from ._errors import EXIT_INTERRUPTED, EXIT_USAGE, FileError
from ._library import load_library
from ._limits import DEPTH_DEFAULT_DB, DEPTH_MAX_DB, DEPTH_MIN_DB, MODE_DEFAULT, MODES


def _number(text):
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"'{text}' is not a number")
    return value


def _depth(text):
    value = _number(text)
    if not check.depth_in_range(value):
        raise argparse.ArgumentTypeError(f"{value:g} dB is out of range ({check.DEPTH_RANGE})")
    return value


def _frame_ms(text):
    value = _number(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(
            f"{text} is out of range (the frame length must be positive)")
    return value


def _add_depth(parser):
    """The --depth option, alike in every command that denoises."""
    parser.add_argument("-d", "--depth", type=_depth, default=DEPTH_DEFAULT_DB, metavar="DB",
                        help=f"suppression depth, {DEPTH_MIN_DB:g} to {DEPTH_MAX_DB:g} dB "
                             f"(default {DEPTH_DEFAULT_DB:g})")


def _parser():
    parser = argparse.ArgumentParser(prog="python -m ans",
                                     description="Noise suppression with libans.")
    parser.add_argument("--version", action="version", version=f"ans {__version__}")
    parser.add_argument("--library", metavar="PATH",
                        help="libans.so.0 to load (default: $ANS_LIBRARY, the package "
                             "directory, then the system's library path)")
    commands = parser.add_subparsers(dest="command", required=True)
    run = commands.add_parser("denoise", help="denoise a sound file into another")
    run.add_argument("input", metavar="IN")
    run.add_argument("output", metavar="OUT",
                     help="written in the format its extension names, with the input's "
                          "sample format (or the nearest one that format holds)")
    _add_depth(run)
    run.add_argument("--mode", choices=tuple(MODES), default=MODE_DEFAULT,
                     help="default, or speech: keeps voices at their level and clarity "
                          "(a few dB less noise removed in long pauses, babble kept more)")
    run.add_argument("--frame-ms", type=_frame_ms, default=None, metavar="MS",
                     help="block length in ms (default 10), rounded to whole samples and "
                          "capped at the longest the rate allows")
    run.add_argument("--workers", action="store_true",
                     help="one worker thread per channel")
    run.add_argument("--bits", choices=check.BITS, default=None,
                     help="output samples: 16, 24 or 32-bit integers, or float (default: "
                          "the input's where the container holds them)")
    run.add_argument("--float", dest="float_output", action="store_true",
                     help="write 32-bit float samples")
    run.add_argument("--partial", action="store_true",
                     help="when an input cannot be read to its end (damaged or cut short), "
                          "keep the output of what could be read; the exit status is still 1. "
                          "Without it nothing is written.")
    run.add_argument("--quiet", "-q", action="store_true",
                     help="print errors only (no notices or summary)")
    plot = commands.add_parser("plot", help="draw spectrograms and levels of two files")
    plot.add_argument("noisy", metavar="NOISY")
    plot.add_argument("denoised", metavar="DENOISED")
    plot.add_argument("-o", "--output", required=True, metavar="PICTURE.png")
    plot.add_argument("--title")
    _batch_command.add_parser(commands, _add_depth, _frame_ms)
    return parser


def _say(message):
    _print_error_stream(f"ans: {message}")


def _print_error_stream(line):
    if sys.stderr is not None:   # None when started with descriptor 2 closed
        print(line, file=sys.stderr, flush=True)


class _Interrupt:
    """SIGINT and SIGTERM: noted, and raised as KeyboardInterrupt only while no
    temporary output exists; denoise_file checks the note at every block."""

    def __init__(self, writing):
        self.writing, self.seen = writing, False

    def __call__(self, signum, frame):
        self.seen = True
        if not self.writing():
            raise KeyboardInterrupt

    def install(self):
        signal.signal(signal.SIGINT, self)
        signal.signal(signal.SIGTERM, self)


def _denoise(args):
    if "-" in (args.input, args.output):
        raise FileError("-", "python -m ans denoise reads and writes files; for standard "
                             "input and output use ans-denoise IN OUT (WAV on a pipe) or "
                             "ans-denoise --raw s16le|f32le --rate R --channels C - -",
                        EXIT_USAGE)
    from ._formats import major_format_for
    from ._input import stop_reading
    from ._output import writing
    from ._progress_bar import ProgressBar
    from .files import denoise_file
    interrupt = _Interrupt(writing)
    interrupt.install()
    _stop_reading_on_interrupt(stop_reading)
    major_format_for(args.output, EXIT_USAGE)
    load_library(args.library)
    quiet = args.quiet
    bar = None if quiet else ProgressBar()
    try:
        result = denoise_file(args.input, args.output, args.depth, args.frame_ms,
                              args.float_output, args.workers, args.partial,
                              report=None if quiet else _say,
                              interrupted=lambda: interrupt.seen, progress=bar,
                              mode=args.mode, bits=args.bits)
    except FileError:
        if interrupt.seen:   # an interrupt wins over whatever error it caused
            raise KeyboardInterrupt from None
        raise
    finally:
        if bar is not None:
            bar.close()
    if not quiet:
        _print_error_stream(result.summary())


def _plot(args):
    from .files import read
    from .plot import draw
    noisy, rate = read(args.noisy)
    denoised, denoised_rate = read(args.denoised)
    if rate != denoised_rate:
        raise ValueError(f"{args.noisy} is at {rate} Hz but {args.denoised} "
                         f"at {denoised_rate} Hz")
    draw(noisy, denoised, rate, args.output, args.title)
    print(f"wrote {args.output}")


def _stop_reading_on_interrupt(stop_reading):
    """On SIGINT or SIGTERM, ends the inputs being read at once.

    A read blocked on a stalled pipe keeps the main thread in libsndfile,
    which retries it when a signal interrupts it, so the Python handler
    would wait for the pipe. A watcher thread, woken by the signal, turns
    the inputs into /dev/null and interrupts the read once more: the retry
    then ends, and the handler runs.
    """
    wake_read, wake_write = os.pipe()
    os.set_blocking(wake_write, False)
    signal.set_wakeup_fd(wake_write, warn_on_full_buffer=False)
    signal.signal(signal.SIGUSR1, lambda signum, frame: None)   # only interrupts the read
    main_thread = threading.get_ident()

    def watch():
        while True:
            if os.read(wake_read, 1)[0] in (signal.SIGINT, signal.SIGTERM):
                stop_reading()
                signal.pthread_kill(main_thread, signal.SIGUSR1)
    threading.Thread(target=watch, daemon=True).start()


def _open_standard_descriptors():
    """Descriptors 0-2 taken by /dev/null when closed, so that no file opened
    later gets one of them and receives what is meant for the terminal."""
    for descriptor in (0, 1, 2):
        try:
            os.fstat(descriptor)
        except OSError:
            null = os.open(os.devnull, os.O_RDWR)
            if null != descriptor:
                os.dup2(null, descriptor)
                os.close(null)


def main(argv=None):
    _open_standard_descriptors()
    args = _parser().parse_args(argv)
    if args.command == "batch":
        return args.run(args)
    try:
        (_denoise if args.command == "denoise" else _plot)(args)
    except FileError as error:
        _say(error)
        return error.status
    except (OSError, ValueError, RuntimeError, ImportError) as error:
        _say(error)
        return 1
    except KeyboardInterrupt:   # wins over whatever it interrupted
        _say("interrupted; nothing written")
        return EXIT_INTERRUPTED
    return 0


if __name__ == "__main__":
    sys.exit(main())
