"""Command line: python -m ans denoise IN OUT | python -m ans plot NOISY DENOISED -o PNG."""

import argparse
import sys

from . import _arguments as check
from ._library import load_library


def _depth(text):
    try:
        value = float(text)
    except ValueError:
        value = text   # refused below with the allowed range
    try:
        return check.depth_db(value)
    except (TypeError, ValueError) as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def _parser():
    parser = argparse.ArgumentParser(prog="python -m ans",
                                     description="Noise suppression with libans.")
    parser.add_argument("--library", metavar="PATH",
                        help="libans.so.0 to load (default: $ANS_LIBRARY, the package "
                             "directory, then the system's library path)")
    commands = parser.add_subparsers(dest="command", required=True)
    run = commands.add_parser("denoise", help="denoise a sound file into another")
    run.add_argument("input", metavar="IN")
    run.add_argument("output", metavar="OUT", help="written in the format of IN")
    run.add_argument("--depth", "-d", type=_depth, default=-20.0, metavar="DB",
                     help="suppression depth, -90 to -3 dB (default -20)")
    run.add_argument("--workers", action="store_true",
                     help="one worker thread per channel")
    plot = commands.add_parser("plot", help="draw spectrograms and levels of two files")
    plot.add_argument("noisy", metavar="NOISY")
    plot.add_argument("denoised", metavar="DENOISED")
    plot.add_argument("-o", "--output", required=True, metavar="PICTURE.png")
    plot.add_argument("--title")
    return parser


def _denoise(args):
    from .files import denoise_file
    load_library(args.library)
    frames, channels, rate = denoise_file(args.input, args.output, args.depth, args.workers)
    print(f"{args.input} -> {args.output}: {frames / rate:.2f} s, {channels} channel(s), "
          f"{rate} Hz, depth {args.depth:g} dB")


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


def main(argv=None):
    args = _parser().parse_args(argv)
    try:
        (_denoise if args.command == "denoise" else _plot)(args)
    except (OSError, ValueError, RuntimeError, ImportError) as error:
        print(f"ans: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
