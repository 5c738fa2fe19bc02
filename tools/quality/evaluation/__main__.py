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
from .aggregate import mean
from .measures import Stems, level_change_db, tone_change_db
from .plan import FULL, SHORT
from .systems import DEFAULT_ANS, MATCH_PEER, MODES, SPEECH_ANS, SYSTEMS, Runner, ans

RUNNER = None  # set before the worker processes fork
TONE_SPANS_S = ((0.0, 0.25), (0.25, 0.5), (0.5, 1.0), (1.0, 2.0), (2.0, 4.0))
MATCH_TOLERANCE_DB = 0.1
MATCH_STEPS = 8


def _item(speech, noise, snr, rate, channels):
    clean, noise_stem = corpus.stems(speech, noise, snr, rate, channels)
    return Stems(clean, noise_stem, rate)


def corpus_rows(task):
    """Every system (and the unprocessed input) on one speech, noise, rate
    and layout, at every SNR."""
    speech, noise, rate, layout, snrs, systems = task
    block = RUNNER.block(rate)
    rows = []
    for snr in snrs:
        stems = _item(speech, noise, snr, rate, corpus.LAYOUTS[layout])
        base = {"speech": speech, "noise": noise, "snr": snr, "rate": rate, "layout": layout}
        rows.append({**base, "system": "unprocessed", **stems.measure(stems.noisy)})
        for system in systems:
            output = RUNNER.run(system, stems.noisy, rate, block)
            rows.append({**base, "system": system.label, **stems.measure(output)})
    return rows


def noise_reduction(task):
    """The noise reduction in pauses of one system on one item (all a depth
    is matched by)."""
    system, (speech, noise, snr, rate, channels) = task
    clean, noise_stem = corpus.stems(speech, noise, snr, rate, channels)
    noisy = clean + noise_stem
    output = RUNNER.run(system, noisy, rate, RUNNER.block(rate))
    _, pause = levels.frame_masks(clean, rate)
    return level_change_db(levels.frame_powers(output, rate), levels.frame_powers(noisy, rate), pause)


def matched_depth(pool, mode, items, target):
    """The depth at which ans in mode brings the noise in the pauses of
    items down by target dB on average, by the secant method (noise
    reduction grows steadily with the depth)."""
    def reduction(depth):
        return float(np.mean(pool.map(noise_reduction, [(ans(f"{depth:.2f}", mode), i) for i in items])))

    d0, d1 = -target, -target - 3.0
    f0, f1 = reduction(d0) - target, reduction(d1) - target
    for _ in range(MATCH_STEPS):
        if abs(f1) < MATCH_TOLERANCE_DB or f1 == f0:
            break
        d0, d1 = d1, min(0.0, d1 - f1 * (d1 - d0) / (f1 - f0))
        f0, f1 = f1, reduction(d1) - target
    return round(d1, 1), f1 + target


def match(pool, items, label=" (matched)"):
    """ans in each mode at MATCH_PEER's mean noise reduction on items."""
    target = float(np.mean(pool.map(noise_reduction, [(MATCH_PEER, i) for i in items])))
    matched = []
    for mode in MODES:
        if not RUNNER.accepts(ans("-20", mode)):
            continue
        depth, reached = matched_depth(pool, mode, items, target)
        matched.append({"system": ans(f"{depth:g}", mode, label), "depth": depth, "reduction": reached})
    return target, matched


def sweep_row(task):
    """One mode of ans at one rate and block, averaged over the sweep items."""
    plan, series, rate, block, system = task
    rows = []
    for speech, noise, snr in plan.sweep_items:
        stems = _item(speech, noise, snr, rate, 1)
        rows.append(stems.measure(RUNNER.run(system, stems.noisy, rate, block)))
    means = {k: mean(rows, k) for k in rows[0]}
    return {"series": series, "system": system.label, "rate": rate, "block": block,
            "block_ms": 1000.0 * block / rate, "delay": RUNNER.delay(system, rate, block),
            "items": len(rows), **means}


def step_row(task):
    """One system on one noise-step item: the pause frames' noisy and output
    powers, with their time from the step."""
    plan, system, noise, snr, offset = task
    rate = plan.step_rate
    clean, noise_stem, step = corpus.step_stems(plan.step_speech, noise, snr, rate, offset)
    noisy = clean + noise_stem
    output = RUNNER.run(system, noisy, rate, RUNNER.block(rate))
    _, pause = levels.frame_masks(clean, rate)
    frame = levels.frame_len(rate)
    t = (np.arange(len(pause)) * frame + frame / 2 - step) / rate
    keep = pause & (t >= -corpus.STEP_BEFORE_S) & (t < corpus.STEP_UNTIL_S)
    return {"system": system.label, "noise": noise, "snr": snr, "offset": offset,
            "t": t[keep].tolist(), "noisy": levels.frame_powers(noisy, rate)[keep].tolist(),
            "output": levels.frame_powers(output, rate)[keep].tolist()}


def tone_rows(systems, rate=16000):
    """Every system on a steady tone in noise: its level over time."""
    clean, noise = corpus.tone_stems(rate)
    rows = []
    for system in systems:
        output = RUNNER.run(system, clean + noise, rate, RUNNER.block(rate))
        rows.append({"system": system.label, "changes": tone_change_db(
            clean, output, rate, corpus.TONE_HZ, corpus.LEAD_S, TONE_SPANS_S)})
    return rows


def onset_traces(plan, matched):
    """Clean, noisy, and ans in each mode and MATCH_PEER at the same noise
    reduction on this item, around its first speech onset after
    plan.onset_after_s (so that no system is still learning the noise)."""
    speech, noise, snr, rate = plan.onset_item
    stems = _item(speech, noise, snr, rate, 1)
    traces = {"clean": stems.clean[:, 0], "noisy": stems.noisy[:, 0]}
    for system in [m["system"] for m in matched] + [MATCH_PEER]:
        traces[system.label] = RUNNER.run(system, stems.noisy, rate, RUNNER.block(rate))[:, 0]
    skip = int(plan.onset_after_s / levels.FRAME_S)
    later = np.flatnonzero(stems.onset[skip:])[0]
    return {"rate": rate, "item": plan.onset_item, "onset": skip + int(later), "traces": traces}


def _prepare(plan, systems):
    """Everything the workers share, made once before they fork: the
    delays, the speech sources and the babble talkers."""
    rates = sorted(set(plan.rates) | set(plan.sweep_rates) | {16000, 48000, plan.onset_item[3]})
    for rate in plan.rates:
        for system in systems:
            RUNNER.delay(system, rate, RUNNER.block(rate))
    for speech in plan.speeches:
        for r in rates:
            corpus.speech(speech, r)
    if "babble" in plan.noises:
        for r in plan.rates:
            corpus.babble_talkers(r)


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
    jobs = max(1, args.jobs)

    global RUNNER
    RUNNER = Runner(os.path.abspath(args.runner))
    _prepare(plan, RUNNER.available)
    fork = multiprocessing.get_context("fork")
    with fork.Pool(jobs) as pool:
        target, matched = match(pool, plan.items)
        _, onset_matched = match(pool, [(*plan.onset_item, 1)], " (matched on this item)")
    ans_count = len([s for s in RUNNER.available if s.kind == "ans"])
    systems = [*RUNNER.available[:ans_count], *(m["system"] for m in matched), *RUNNER.available[ans_count:]]
    _prepare(plan, systems)

    tasks = [(s, n, r, layout, plan.snrs, systems) for s in plan.speeches for n in plan.noises
             for r in plan.rates for layout in plan.layouts]
    sweepers = [s for s in (DEFAULT_ANS, SPEECH_ANS) if s in RUNNER.available]
    sweeps = [(plan, "rate", r, RUNNER.block(r), s) for s in sweepers for r in plan.sweep_rates]
    sweeps += [(plan, "block", r, RUNNER.block(r, b) if b else RUNNER.largest_block(r), s)
               for s in sweepers for r in (16000, 48000) for b in plan.sweep_blocks_s]
    sweeps = list(dict.fromkeys(sweeps))
    for _, _, r, b, s in sweeps:
        RUNNER.delay(s, r, b)
    steps = [(plan, s, n, snr, o) for s in systems for n in plan.step_noises for snr in plan.step_snrs
             for o in plan.step_offsets_s]
    with fork.Pool(jobs) as pool:
        rows = [row for group in pool.map(corpus_rows, tasks) for row in group]
        sweep = pool.map(sweep_row, sweeps)
        step = pool.map(step_row, steps)
    results = {
        "plan": "short" if args.short else "full",
        "systems": [s.label for s in systems],
        "missing": [s.label for s in SYSTEMS if s not in RUNNER.available],
        "delays": {f"{s.label} at {r} Hz": RUNNER.delay(s, r, RUNNER.block(r))
                   for s in RUNNER.available for r in plan.rates},
        "match": {"peer": MATCH_PEER.label, "target": target,
                  "systems": [{"system": m["system"].label, "depth": m["depth"], "reduction": m["reduction"]}
                              for m in matched]},
        "rows": rows,
        "sweep": sweep,
        "sweep_systems": [s.label for s in sweepers],
        "step": step,
        "tone": tone_rows(systems),
        "tone_spans": TONE_SPANS_S,
    }
    pictures = os.path.join(args.out, "quality")
    os.makedirs(pictures, exist_ok=True)
    figures.draw_all(results, onset_traces(plan, onset_matched), pictures)
    if args.results:
        with open(args.results, "w") as f:
            json.dump(results, f, indent=1, sort_keys=True, allow_nan=True)
    with open(os.path.join(args.out, "quality.md"), "w") as f:
        f.write(page.render(results, plan))
    print(f"evaluate: {len(rows)} measurements, {len(sweep)} sweep points, {len(step)} step items; wrote "
          f"{os.path.join(args.out, 'quality.md')}", file=sys.stderr)


if __name__ == "__main__":
    main()
