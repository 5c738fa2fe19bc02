"""python -m ans batch: many files on a Dask cluster (a local one unless --scheduler)."""

import argparse
import importlib
import logging
import signal
import sys
import threading

from .. import _arguments as check
from .._errors import EXIT_INTERRUPTED, EXIT_PROCESSING, EXIT_USAGE
from .._limits import MODE_DEFAULT, MODES

_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def _jobs(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"'{text}' is not a whole number of at least 1")
    return value


def add_parser(commands, add_depth, frame_ms):
    """The batch subcommand; add_depth adds the --depth option and frame_ms is the
    argument type of --frame-ms, as the other commands have them."""
    batch = commands.add_parser(
        "batch", help="denoise files and directories into OUTDIR on a Dask cluster",
        description="Denoises every input (directories are searched recursively for "
                    "sound files) into OUTDIR under its relative path, bit-identical to "
                    "ans-denoise with the same options. A manifest in OUTDIR lets a rerun "
                    "skip what is done. OUTDIR must be on storage every worker shares.")
    batch.add_argument("inputs", nargs="+", metavar="INPUT",
                       help="a sound file (written under its name) or a directory (its files "
                            "written under their paths inside it)")
    batch.add_argument("-o", "--output-dir", required=True, metavar="OUTDIR",
                       help="where the outputs and the manifest go (created if missing)")
    batch.add_argument("--scheduler", metavar="ADDRESS",
                       help="a running Dask scheduler, e.g. tcp://host:8786 (default: start "
                            "local worker processes)")
    add_depth(batch)
    batch.add_argument("--mode", choices=tuple(MODES), default=MODE_DEFAULT,
                       help="default or speech (see ans denoise --help); the manifest "
                            "records it, so a change of mode redoes the files")
    batch.add_argument("--frame-ms", type=frame_ms, metavar="MS",
                       help="block length in ms (default 10)")
    batch.add_argument("--bits", choices=check.BITS, default=None,
                       help="output samples, as ans denoise --bits (default: the input's "
                            "where the container holds them)")
    batch.add_argument("--float", action="store_true", dest="float_output",
                       help="write 32-bit float samples")
    batch.add_argument("-j", "--jobs", type=_jobs, metavar="N",
                       help="local worker processes (default: one per usable CPU)")
    batch.add_argument("--force", action="store_true",
                       help="redo files the manifest has as done")
    batch.add_argument("--verify", action="store_true",
                       help="hash the outputs the manifest has as done (instead of trusting "
                            "their size and time) and redo those that differ")
    batch.add_argument("-q", "--quiet", action="store_true",
                       help="no progress or summary, only errors")
    batch.set_defaults(run=run)
    return batch


class _Stop:
    """SIGINT, SIGTERM and SIGHUP: the first ends the run (as KeyboardInterrupt, wherever
    the client waits); the others are ignored while it winds down."""

    def __init__(self):
        self.signal = None
        for number in _SIGNALS:
            signal.signal(number, self)

    def __call__(self, number, frame):
        if self.signal is None:
            self.signal = number
            raise KeyboardInterrupt


def run(args):
    """Runs the batch; returns the exit status (1 if any file failed).

    Whatever happens, the run ends with a message, never a traceback: the
    cluster's threads and loggers are silenced, and a signal during the
    clean-up after the first is ignored. The status of a run stopped by a
    signal is 128 + its number.
    """
    stop = _Stop()
    threading.excepthook = lambda hook: None
    try:
        status = _run(args)
    except KeyboardInterrupt:
        status = None
    if stop.signal is None and status is not None:
        return status
    name = signal.Signals(stop.signal or signal.SIGINT).name
    print(f"ans: stopped by {name}; the files finished are in the manifest: run the same "
          "command again to resume", file=sys.stderr, flush=True)
    return (EXIT_INTERRUPTED if stop.signal in (None, signal.SIGINT)
             else 128 + stop.signal)


def _run(args):
    if args.jobs is not None and args.scheduler is not None:
        print("ans: --jobs sets the size of the local cluster; with --scheduler the "
              "cluster's workers are used", file=sys.stderr)
        return EXIT_USAGE
    try:
        importlib.import_module("distributed")   # sets its loggers' levels, overridden here
    except ImportError:
        print("ans: batch work needs Dask distributed (Debian: python3-distributed)",
              file=sys.stderr)
        return EXIT_PROCESSING
    # The client logs a lost connection as tracebacks, some through loggers of
    # other modules; the messages here say what happened instead.
    for name in ("distributed", "distributed.client", "tornado", "asyncio"):
        logging.getLogger(name).setLevel(logging.CRITICAL)
    logging.getLogger().addHandler(logging.NullHandler())
    from .client import BatchError
    try:
        if args.scheduler is None:
            results = _denoise(args, None)
        else:
            results = _on_scheduler(args)
    except BatchError as error:
        print(f"ans: {error}", file=sys.stderr)
        return error.status
    except OSError as error:   # the output directory unusable, the scheduler gone mid-call
        print(f"ans: {error}", file=sys.stderr)
        return EXIT_PROCESSING
    return EXIT_PROCESSING if any(r.status in ("failed", "given up") for r in results) else 0


def _denoise(args, client):
    from .client import denoise_files
    return denoise_files(args.inputs, args.output_dir, client=client, depth_db=args.depth,
                         mode=args.mode, frame_ms=args.frame_ms, float_output=args.float_output,
                         bits=args.bits,
                         force=args.force, jobs=args.jobs, library=args.library,
                         quiet=args.quiet, verify=args.verify)


def _on_scheduler(args):
    from distributed import Client
    from .client import BatchError
    try:
        client = Client(args.scheduler)
    except Exception as error:  # noqa: BLE001 - refused, unreachable, or TLS asked and missing
        raise BatchError(f"cannot reach the scheduler at {args.scheduler}: {error}") from None
    with client:
        return _denoise(args, client)
