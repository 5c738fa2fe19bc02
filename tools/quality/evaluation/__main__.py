"""python3 -m evaluation --runner PATH --out DIR [--short] [--results FILE] [--jobs N]

Builds the corpus, runs every system on every item, measures, and writes
DIR/quality.md with its pictures in DIR/quality/ (and, with --results
FILE, every figure as JSON)."""

import argparse
import json
import multiprocessing
import os
import sys

import numpy as np

from . import corpus, figures, levels, page
from .measures import Stems, tone_change_db
from .plan import FULL, SHORT
from .systems import SYSTEMS, Runner

RUNNER = None  # set before the worker processes fork
ONSET_AFTER_S = 3.0
TONE_SPANS_S = ((0.0, 0.25), (0.25, 0.5), (0.5, 1.0), (1.0, 2.0), (2.0, 4.0))


def _item(speech, noise, snr, rate, channels):
    clean, noise_stem = corpus.stems(speech, noise, snr, rate, channels)
    return Stems(clean, noise_stem, rate)


def corpus_rows(task):
    """Every system (and the unprocessed input) on one speech, noise, rate
    and layout, at every SNR."""
    speech, noise, rate, layout, snrs = task
    block = RUNNER.block(rate)
    rows = []
    for snr in snrs:
        stems = _item(speech, noise, snr, rate, corpus.LAYOUTS[layout])
        base = {"speech": speech, "noise": noise, "snr": snr, "rate": rate, "layout": layout}
        rows.append({**base, "system": "unprocessed", **stems.measure(stems.noisy)})
        for system in RUNNER.available:
            output = RUNNER.run(system, stems.noisy, rate, block)
            rows.append({**base, "system": system.label, **stems.measure(output)})
    return rows


def sweep_row(task):
    """ans on the sweep item at one rate and block."""
    plan, series, rate, block = task
    speech, noise, snr = plan.sweep_item
    stems = _item(speech, noise, snr, rate, 1)
    output = RUNNER.run(plan.sweep_system, stems.noisy, rate, block)
    return {"series": series, "rate": rate, "block": block, "block_ms": 1000.0 * block / rate,
            "delay": RUNNER.delay(plan.sweep_system, rate, block), **stems.measure(output)}


def tone_rows(rate=16000):
    """Every system on a steady tone in noise: its level over time."""
    clean, noise = corpus.tone_stems(rate)
    rows = []
    for system in RUNNER.available:
        output = RUNNER.run(system, clean + noise, rate, RUNNER.block(rate))
        rows.append({"system": system.label, "changes": tone_change_db(
            clean, output, rate, corpus.TONE_HZ, corpus.LEAD_S, TONE_SPANS_S)})
    return rows


def onset_traces(plan):
    """Clean, noisy, ans and SpeexDSP around the first speech onset of one item."""
    speech, noise, snr, rate = plan.onset_item
    stems = _item(speech, noise, snr, rate, 1)
    traces = {"clean": stems.clean[:, 0], "noisy": stems.noisy[:, 0]}
    for system in RUNNER.available:
        if system == plan.sweep_system or system.label == "SpeexDSP -15 dB":
            traces[system.label] = RUNNER.run(system, stems.noisy, rate, RUNNER.block(rate))[:, 0]
    # An onset well after the start, so that no system is still learning the noise.
    later = np.flatnonzero(stems.onset[int(ONSET_AFTER_S / levels.FRAME_S):])[0]
    return {"rate": rate, "item": plan.onset_item, "onset": int(ONSET_AFTER_S / levels.FRAME_S) + int(later),
            "traces": traces}


def main(argv=None):
    parser = argparse.ArgumentParser(prog="evaluate", description=__doc__.splitlines()[0])
    parser.add_argument("--runner", required=True, help="the ans-quality-runner program")
    parser.add_argument("--out", required=True, help="directory for quality.md and quality/")
    parser.add_argument("--short", action="store_true", help="a few items only (the test suite's run)")
    parser.add_argument("--results", help="also write every figure to this JSON file")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)),
                        help="worker processes (default: one per usable CPU)")
    args = parser.parse_args(argv)
    plan = SHORT if args.short else FULL

    global RUNNER
    RUNNER = Runner(os.path.abspath(args.runner))
    rates = sorted(set(plan.rates) | set(plan.sweep_rates) | {16000, 48000, plan.onset_item[3]})
    for rate in plan.rates:  # found once here, so every worker inherits the delays
        for system in RUNNER.available:
            RUNNER.delay(system, rate, RUNNER.block(rate))
    tasks = [(s, n, r, layout, plan.snrs) for s in plan.speeches for n in plan.noises
             for r in plan.rates for layout in plan.layouts]
    sweeps = [(plan, "rate", r, RUNNER.block(r)) for r in plan.sweep_rates]
    sweeps += [(plan, "block", r, RUNNER.block(r, b) if b else RUNNER.largest_block(r))
               for r in (16000, 48000) for b in plan.sweep_blocks_s]
    for _, _, r, b in sweeps:
        RUNNER.delay(plan.sweep_system, r, b)
    for speech in plan.speeches:  # the sources and babble once, before the fork
        for r in rates:
            corpus.speech(speech, r)
    if "babble" in plan.noises:
        for r in plan.rates:
            corpus.babble_talkers(r)

    with multiprocessing.get_context("fork").Pool(max(1, args.jobs)) as pool:
        rows = [row for group in pool.map(corpus_rows, tasks) for row in group]
        sweep = pool.map(sweep_row, list(dict.fromkeys(sweeps)))
    results = {
        "plan": "short" if args.short else "full",
        "systems": [s.label for s in RUNNER.available],
        "missing": [s.label for s in SYSTEMS if s not in RUNNER.available],
        "delays": {f"{s.label} at {r} Hz": RUNNER.delay(s, r, RUNNER.block(r))
                   for s in RUNNER.available for r in plan.rates},
        "rows": rows,
        "sweep": sweep,
        "sweep_system": plan.sweep_system.label,
        "tone": tone_rows(),
        "tone_spans": TONE_SPANS_S,
    }
    pictures = os.path.join(args.out, "quality")
    os.makedirs(pictures, exist_ok=True)
    figures.draw_all(results, onset_traces(plan), pictures)
    if args.results:
        with open(args.results, "w") as f:
            json.dump(results, f, indent=1, sort_keys=True, allow_nan=True)
    with open(os.path.join(args.out, "quality.md"), "w") as f:
        f.write(page.render(results, plan))
    print(f"evaluate: {len(rows)} measurements, {len(sweep)} sweep points; wrote "
          f"{os.path.join(args.out, 'quality.md')}", file=sys.stderr)


if __name__ == "__main__":
    main()
