"""docs/quality.md from the results: how it was measured, the tables and
the pictures."""

import math

from . import corpus, levels
from .aggregate import MEASURES, STEP_GOAL_DB, STEP_SPANS_S, UNPROCESSED, mean, select, step_summary, system_order
from .measures import SNR_CLASSES
from .systems import DEFAULT_ANS, MATCH_PEER, SPEECH_ANS


def _number(value, digits=1):
    if value is None or not math.isfinite(value):
        return "–"
    return f"{value:+.{digits}f}" if digits else f"{value:+.0f}"


def _table(header, lines):
    out = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    out += ["| " + " | ".join(line) + " |" for line in lines]
    return "\n".join(out) + "\n"


def _digits(measure):
    return 2 if measure == "stoi_change" else 1


def summary_table(results, **where):
    lines = []
    for system in system_order(results):
        lines.append([system] + [_number(mean(results["rows"], key, system=system, **where), _digits(key))
                                 for key, _ in MEASURES])
    return _table(["system"] + [title for _, title in MEASURES], lines)


def by_table(results, measure, field, values, names=None):
    lines = [[system] + [_number(mean(results["rows"], measure, system=system, **{field: v}), _digits(measure))
                         for v in values] for system in system_order(results)]
    return _table(["system"] + [names[v] if names else str(v) for v in values], lines)


def frame_snr_table(results, **where):
    lines = [[system] + [_number(mean(results["rows"], "speech_change " + c, system=system, **where))
                         for c in SNR_CLASSES] for system in system_order(results)]
    return _table(["system"] + [f"frames at {c}" for c in SNR_CLASSES], lines)


def sweep_table(rows):
    keys = ("noise_reduction", "speech_attenuation", "onset_change", "high_change", "si_sdr_gain",
            "stoi_change")
    titles = dict(MEASURES)
    lines = [[r["system"], f"{r['rate']}", f"{r['block']} ({r['block_ms']:.2f} ms)"] +
             [_number(r[k], _digits(k)) for k in keys] for r in rows]
    return _table(["system", "rate (Hz)", "block (samples)"] + [titles[k] for k in keys], lines)


def _span(name):
    a, b = STEP_SPANS_S[name]
    return f"{a:g} to {b:g} s"


def _seconds(value):
    return "never" if not math.isfinite(value) else f"{value:.2f} s"


def step_table(results):
    lines = []
    for system in results["systems"]:
        m = step_summary(results["step"], system)
        lines.append([system, _number(m["before"]), _number(m["first"]), _number(m["after"]),
                      _number(m["worst_after"]), _seconds(m["settle_s"])])
    return _table(["system", f"before ({_span('before')})", f"first ({_span('first')})",
                   f"after ({_span('after')})", "worst item after", f"stays ≥ {STEP_GOAL_DB:g} dB from"],
                  lines)


def goals(results):
    """Speech mode at the default depth against the goals it was built for,
    with the default mode beside it; empty without speech mode."""
    speech, default, peer = SPEECH_ANS.label, DEFAULT_ANS.label, MATCH_PEER.label
    if speech not in results["systems"]:
        return []
    rows = results["rows"]

    def m(system, key):
        return mean(rows, key, system=system)

    def step(system):
        return step_summary(results["step"], system)

    checks = [
        (f"SI-SDR improvement ≥ {peer}'s ({_number(m(peer, 'si_sdr_gain'), 2)} dB)", "si_sdr_gain", 1,
         lambda v: v >= m(peer, "si_sdr_gain")),
        ("STOI change ≥ 0", "stoi_change", 2, lambda v: v >= 0),
        (f"(stretch) STOI change ≥ {peer}'s ({_number(m(peer, 'stoi_change'), 3)})", "stoi_change", 2,
         lambda v: v >= m(peer, "stoi_change")),
        ("speech attenuation ≤ 1 dB", "speech_attenuation", 1, lambda v: v <= 1.0),
        ("noise reduction in pauses ≥ 12 dB", "noise_reduction", 1, lambda v: v >= 12.0),
    ]
    # One digit more than the other tables, so that a near miss shows.
    lines = [[goal, _number(m(default, key), digits + 1), _number(m(speech, key), digits + 1),
              "yes" if ok(m(speech, key)) else "**no**"] for goal, key, digits, ok in checks]
    after = {s: step(s) for s in (default, speech)}
    met = "yes" if after[speech]["after"] >= STEP_GOAL_DB and after[speech]["settle_s"] <= 2.0 else "**no**"
    if after[speech]["worst_after"] < STEP_GOAL_DB:
        met += " for the mean, **no** for the worst item"
    lines.append([f"after a +{corpus.STEP_DB:g} dB noise step: ≥ {STEP_GOAL_DB:g} dB within 2 s (mean "
                  "from 2 s on; worst item from 2 s on; the time after which the mean stays at the goal)"] +
                 [f"{_number(after[s]['after'])} dB; {_number(after[s]['worst_after'])} dB; "
                  f"{_seconds(after[s]['settle_s'])}" for s in (default, speech)] +
                 [met])
    return [
        "## Speech mode against its goals\n",
        "Speech mode at the default depth, measured in this run over the whole corpus (the noise step "
        "over its own items, below), with the default mode beside it.\n",
        _table(["goal", default, speech, "met"], lines),
    ]


def match_text(results):
    match = results["match"]
    if not match["systems"]:
        return ""
    found = "; ".join(f"{m['system']} ({_number(m['reduction'])} dB)" for m in match["systems"])
    return (f"*Matched* rows put ans, in each mode, at the depth whose mean noise reduction in pauses over "
            f"the corpus equals {match['peer']}'s ({_number(match['target'])} dB), found by the secant "
            "method: "
            f"{found}. At one noise reduction the other measures compare like with like.")


def tone_table(results):
    spans = [f"{a:g}–{b:g} s" for a, b in results["tone_spans"]]
    return _table(["system"] + spans, [[r["system"]] + [_number(v) for v in r["changes"]] for r in results["tone"]])


def render(results, plan):
    rows = results["rows"]
    n_items = len(select(rows, system=UNPROCESSED))
    sweep_items = " and ".join(dict.fromkeys(corpus.SPEECH_NAMES[s] for s, _, _ in plan.sweep_items))
    sweep_noises = ", ".join(dict.fromkeys(corpus.NOISE_NAMES[n] for _, n, _ in plan.sweep_items))
    step_noises = ", ".join(corpus.NOISE_NAMES[n] for n in plan.step_noises)
    text = [
        "# Quality: ans against its peers\n",
        "Generated by `scripts/evaluate`" + (" (short run: a few items only)" if results["plan"] == "short"
                                             else "") + "; do not edit by hand. Every input is rebuilt from "
        "fixed rules and seeds on each run, so a fresh run gives the same figures.\n",
        "## What was measured\n",
        f"**Corpus** ({n_items} items): clean speech is {', '.join(corpus.SPEECH_NAMES[s] for s in plan.speeches)} "
        "(the recorded voice is the eight alsa-utils channel prompts, the synthetic one four espeak-ng "
        f"sentences), each part followed by a pause of 0.45–1 s, after a {corpus.LEAD_S:g} s lead of noise "
        f"alone, at an active speech level of {corpus.SPEECH_LEVEL_DB:g} dBFS (ITU-T P.56 method B). Noises: "
        f"{', '.join(corpus.NOISE_NAMES[n] for n in plan.noises)} (white, pink and brown are Gaussian noise "
        "with a flat, 1/f and 1/f² spectrum; the hum is 50 Hz with five harmonics; the fan is band noise "
        "from 150 to 2500 Hz with a blade tone at 170 Hz and two harmonics; the babble is six espeak-ng "
        "talkers in five languages). SNRs by active speech level: "
        f"{', '.join(str(s) for s in plan.snrs)} dB; rates {', '.join(str(r) for r in plan.rates)} Hz; "
        f"{' and '.join(plan.layouts)} (the second channel hears the talker "
        f"{corpus.STEREO_DELAY_S * 1000:g} ms later at {corpus.STEREO_GAIN:g}× the level, with its own "
        "diffuse noise). Blocks are 10 ms.\n",
        "**Systems**, each as a black box through its public C API: ans at four depths in its default "
        "mode (its flatness and presence noise tracker) and in speech mode (`ans-denoise --mode "
        "speech`, `ansSetMode`); "
        "SpeexDSP's preprocessor with only denoising on, at its suppression settings of −15 dB (its "
        "default) and −30 dB, one state per channel on 16-bit samples; WebRTC audio processing with only "
        "its noise suppression on, at its moderate, high and very high levels. "
        + match_text(results) + " Each output is aligned to the input by the system's delay, found once "
        "per configuration by cross-correlation: "
        + "; ".join(f"{k} {v}" for k, v in sorted(results["delays"].items())) + " samples.\n",
        "**Measures**, each against the clean stem, on 20 ms frames, leaving out the first "
        f"{levels.SKIP_S:g} s (where every system is still learning the noise). Speech frames are those "
        f"whose clean level is within {levels.SPEECH_RANGE_DB:g} dB below the active speech level, pause "
        f"frames those at least {levels.PAUSE_DEPTH_DB:g} dB below it. Levels are summed powers over the "
        "frames, then averaged in dB over items; stereo items count both channels.\n",
        "- *noise reduction in pauses*: noisy level over output level in the pause frames (positive: the "
        "noise came down);\n"
        "- *speech level change*: output level over clean level in the speech frames (negative: speech was "
        "attenuated; residual noise adds to it at low SNR, as the unprocessed row shows); *speech "
        "attenuation*: how much of the clean speech the output keeps in the speech frames, from the "
        "output's projection onto the clean speech frame by frame, so that residual noise hardly counts "
        "(positive: speech was attenuated); *onset level change*: the speech level change over the first "
        "100 ms of each speech start after 200 ms without speech; *speech above 4 kHz*: the same after "
        "removing everything below 4 kHz from both;\n"
        "- *per frame SNR*: the speech level change over the speech frames whose own SNR (clean over noise "
        "stem) falls in each class;\n"
        "- *SI-SDR improvement* (scale-invariant signal-to-distortion ratio, output minus noisy input), "
        "*segmental SNR improvement* (mean over speech frames of the frame SNR clamped to −10…35 dB), and "
        "*STOI change* (short-time objective intelligibility, 0…1, from its published definition: 10 kHz, "
        "15 one-third octave bands from 150 Hz, 384 ms segments, −15 dB clipping; output minus noisy);\n"
        "- *pause spread change*: how much more the residual noise in the pauses flickers than the input "
        "noise: the standard deviation over the pause frames of each frequency bin's level, averaged over "
        "300 Hz–4 kHz, output minus noisy (0: the noise is only scaled; positive: musical noise). It speaks "
        "for the broadband noises; the hum leaves that band nearly empty, and babble is not steady.\n",
        "## Summary\n",
        "Mean over every item.\n",
        summary_table(results),
        "![Speech level kept and SI-SDR improvement against noise reduction](quality/tradeoff.png)\n",
        *goals(results),
        "## Speech level change per frame SNR\n",
        "How much speech frames come down, by how far they stand above the noise in the same frame, over "
        "every item:\n",
        frame_snr_table(results),
        "The same over the recorded voice alone (real speech, whose quiet consonants and decays sit in "
        "the low classes):\n",
        frame_snr_table(results, speech="voice") if "voice" in plan.speeches else "",
        "## By input SNR\n",
        "SI-SDR improvement (dB):\n",
        by_table(results, "si_sdr_gain", "snr", plan.snrs),
        "Speech attenuation (dB):\n",
        by_table(results, "speech_attenuation", "snr", plan.snrs),
        "STOI change:\n",
        by_table(results, "stoi_change", "snr", plan.snrs),
        "## Per noise\n",
        "![Noise reduction and speech attenuation per noise](quality/per-noise.png)\n",
        "Noise reduction in pauses (dB):\n",
        by_table(results, "noise_reduction", "noise", plan.noises, corpus.NOISE_NAMES),
        "Speech attenuation (dB):\n",
        by_table(results, "speech_attenuation", "noise", plan.noises, corpus.NOISE_NAMES),
        "STOI change:\n",
        by_table(results, "stoi_change", "noise", plan.noises, corpus.NOISE_NAMES),
        "Pause spread change (dB; positive: musical noise):\n",
        by_table(results, "spread_change", "noise", plan.noises, corpus.NOISE_NAMES),
        "## Per speech, rate and layout\n",
        "Speech attenuation (dB) per clean speech:\n",
        by_table(results, "speech_attenuation", "speech", plan.speeches, corpus.SPEECH_NAMES),
        "Speech above 4 kHz (dB) per rate:\n",
        by_table(results, "high_change", "rate", plan.rates),
        "Speech attenuation (dB) per layout:\n",
        by_table(results, "speech_attenuation", "layout", plan.layouts),
        "## A noise step\n",
        f"The noise steps up by {corpus.STEP_DB:g} dB, as when a fan or a car starts: "
        f"{corpus.SPEECH_NAMES[plan.step_speech]} in {step_noises} noise, "
        f"{' and '.join(str(s) for s in plan.step_snrs)} dB SNR before the step "
        f"({' and '.join(str(s - int(corpus.STEP_DB)) for s in plan.step_snrs)} dB after), "
        f"{plan.step_rate // 1000} kHz, mono, the step {corpus.STEP_AT_S:g} s into the item plus "
        f"{', '.join(f'{o:g}' for o in plan.step_offsets_s)} s, so that the pauses fall at every time "
        "from the step. The noise reduction in the pause frames (dB) in spans of time from the step, "
        "the worst item after 2 s, and the time from which the mean over the items, in "
        f"0.25 s bins, stays at {STEP_GOAL_DB:g} dB or more:\n",
        step_table(results),
        "![Noise reduction against the time from a +10 dB noise step](quality/noise-step.png)\n",
        "## A speech onset\n",
        f"The first speech start after {plan.onset_after_s:g} s of one item, with ans in each mode at the depth that "
        f"matches {MATCH_PEER.label}'s noise reduction on this item, so that the pauses sit at one level "
        "and the onsets compare like with like:\n",
        "![Envelopes of a speech onset: clean, noisy, ans in both modes and SpeexDSP](quality/onset.png)\n",
        "## Rate and block length\n",
        f"Mean over {len(plan.sweep_items)} mono items ({sweep_items} in {sweep_noises} noise at 10 dB SNR). "
        "Against the rate with 10 ms blocks where they fit and the longest block the library takes where "
        "they do not (at 96 and 192 kHz that is 512 samples, 5.3 and 2.7 ms):\n",
        sweep_table(sorted(select(results["sweep"], series="rate"), key=lambda r: (r["system"], r["rate"]))),
        "Against the block length, from 2 ms to the longest block the library takes, at 16 and 48 kHz:\n",
        sweep_table(sorted(select(results["sweep"], series="block"),
                           key=lambda r: (r["system"], r["rate"], r["block"]))),
        "![ans against rate and block length](quality/rate-block.png)\n",
        "## A steady tone\n",
        f"A steady {corpus.TONE_HZ:g} Hz tone as the wanted signal, {corpus.TONE_S:g} s long at "
        f"{corpus.SPEECH_LEVEL_DB:g} dBFS, in pink noise {corpus.TONE_SNR_DB} dB below it, 16 kHz, 10 ms "
        "blocks: its level change (dB) in each span of time after it starts, measured at its own "
        "frequency.\n",
        tone_table(results),
    ]
    if results["missing"]:
        text.append("Not measured (the runner does not offer them): " + ", ".join(results["missing"]) + ".\n")
    return "\n".join(text)
