"""The evaluation's pictures, drawn with matplotlib into PNG files. Every
system and every noise has one colour in all of them."""

import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402

from . import corpus, levels  # noqa: E402
from .aggregate import STEP_GOAL_DB, UNPROCESSED, mean, select, step_curve  # noqa: E402

# Each family's colour map (its settings in shades of it), marker, and
# where the trade-off picture writes the settings beside the points.
FAMILIES = {"ans": ("Blues", "o", (5, 4)), "ans speech": ("Purples", "D", (4, -11)),
            "SpeexDSP": ("Oranges", "s", (4, 5)), "WebRTC": ("Greens", "^", (-6, -12))}
NOISE_COLOURS = {"white": "tab:gray", "pink": "tab:pink", "brown": "tab:brown", "hum": "tab:olive",
                 "fan": "tab:cyan", "babble": "tab:red"}
MATCHED = "(matched"


def family(label):
    if label.startswith("ans speech"):
        return "ans speech"
    return "ans" if label.startswith("ans") else label.split()[0]


def colour(label, systems):
    """The colour of a system: its family's hue, darker for later settings
    of the family in systems; the family's darkest for one not in systems."""
    cmap = plt.get_cmap(FAMILIES[family(label)][0])
    members = [s for s in systems if family(s) == family(label)]
    if label not in members:
        return cmap(0.95)
    return cmap(0.45 + 0.5 * members.index(label) / max(1, len(members) - 1))


def headline(results):
    """The systems the busier pictures show: ans at the default depth and
    matched in each mode, and every peer."""
    return [s for s in results["systems"]
            if s.endswith(" -20 dB") or MATCHED in s or not s.startswith("ans")]


def _save(fig, path):
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def tradeoff(results, path):
    """Speech level kept and SI-SDR improvement against noise reduction,
    per system and setting, with the unprocessed input at the origin."""
    rows, systems = results["rows"], results["systems"]
    fig, axes = plt.subplots(1, 2, figsize=(11, 5.2))
    for ax, key, ylabel in zip(axes, ("speech_attenuation", "si_sdr_gain"),
                               ("speech kept: minus the speech attenuation (dB;\nlinear to -2, logarithmic beyond)", "SI-SDR improvement (dB)")):
        sign = -1 if key == "speech_attenuation" else 1
        for name, (cmap, marker, offset) in FAMILIES.items():
            for matched in (False, True):
                labels = [s for s in systems if family(s) == name and (MATCHED in s) == matched]
                if not labels:
                    continue
                x = [mean(rows, "noise_reduction", system=s) for s in labels]
                y = [sign * mean(rows, key, system=s) for s in labels]
                ax.plot(x, y, "*" if matched else marker + "-", color=plt.get_cmap(cmap)(0.8),
                        markersize=13 if matched else 6,
                        label=f"{name} matched to {results['match']['peer']}" if matched else name)
                for label, xi, yi in zip(labels, x, y):
                    text = label[len(name):].replace(" (matched)", "").strip()
                    ax.annotate(text, (xi, yi), textcoords="offset points", xytext=offset, fontsize=7,
                                color=plt.get_cmap(cmap)(0.9))
        x0, y0 = mean(rows, "noise_reduction", system=UNPROCESSED), sign * mean(rows, key, system=UNPROCESSED)
        ax.plot([x0], [y0], "kx", markersize=9, label="unprocessed")
        if key == "speech_attenuation":  # room for the systems that keep nearly all the speech
            ax.set_yscale("symlog", linthresh=2, linscale=2)
            ticks = [0, -0.5, -1, -1.5, -2, -5, -10]
            ax.set_yticks(ticks, [f"{t:g}" for t in ticks])
        ax.axhline(0, color="grey", lw=0.8)
        ax.set_xlabel("noise reduction in speech pauses (dB)")
        ax.set_ylabel(ylabel)
        ax.grid(alpha=0.3)
    handles, labels = axes[0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=4, fontsize=8)
    fig.suptitle("Trade-off: mean over the corpus")
    fig.tight_layout(rect=(0, 0.12, 1, 1))
    fig.savefig(path, dpi=90)
    plt.close(fig)


def per_noise(results, path):
    """Noise reduction and speech attenuation per noise, bars per system."""
    noises = [n for n in corpus.NOISES if any(r["noise"] == n for r in results["rows"])]
    systems = headline(results)
    fig, axes = plt.subplots(2, 1, figsize=(10, 6.8), sharex=True)
    width = 0.85 / len(systems)
    for ax, measure, title in zip(axes, ("noise_reduction", "speech_attenuation"),
                                  ("noise reduction in pauses (dB)", "speech attenuation (dB)")):
        for k, system in enumerate(systems):
            values = [mean(results["rows"], measure, system=system, noise=n) for n in noises]
            ax.bar(np.arange(len(noises)) + (k - len(systems) / 2 + 0.5) * width, values, width,
                   label=system, color=colour(system, results["systems"]), edgecolor="black", lw=0.3,
                   hatch="//" if MATCHED in system else None)
        ax.axhline(0, color="grey", lw=0.8)
        ax.set_ylabel(title)
        ax.grid(axis="y", alpha=0.3)
    axes[1].set_xticks(range(len(noises)), [corpus.NOISE_NAMES[n] for n in noises])
    axes[0].set_ylim(top=axes[0].get_ylim()[1] * 1.45)  # room for the legend
    axes[0].legend(ncol=3, fontsize=7)
    axes[0].set_title("Per noise: mean over speech, SNR, rate and layout")
    _save(fig, path)


def envelope_db(x, rate, window_s=0.005):
    n = max(1, int(round(window_s * rate)))
    power = np.convolve(x ** 2, np.ones(n) / n, mode="same")
    return levels.db(power)


def onset(onset_data, systems, path):
    """Envelopes of the clean, noisy and processed signals around a speech
    onset, the systems at one noise reduction on this item."""
    rate = onset_data["rate"]
    start = onset_data["onset"] * levels.frame_len(rate)
    view = slice(max(0, start - int(0.15 * rate)), start + int(0.45 * rate))
    t = (np.arange(view.start, view.stop) - start) / rate * 1000
    fig, ax = plt.subplots(figsize=(8, 4.4))
    styles = {"clean": ("black", 1.6), "noisy": ("silver", 1.0)}
    for label, trace in onset_data["traces"].items():
        c, lw = styles.get(label) or (colour(label, systems), 1.2)
        ax.plot(t, envelope_db(trace, rate)[view], color=c, lw=lw, label=label)
    speech, noise, snr, _ = onset_data["item"]
    ax.set_title(f"A speech onset: {corpus.SPEECH_NAMES[speech]} in {corpus.NOISE_NAMES[noise]} noise, "
                 f"{snr} dB SNR, {rate // 1000} kHz (5 ms power)", fontsize=10)
    ax.set_xlabel("time from the onset (ms)")
    ax.set_ylabel("level (dBFS)")
    ax.set_ylim(bottom=max(ax.get_ylim()[0], -90))
    ax.grid(alpha=0.3)
    ax.legend(fontsize=8)
    _save(fig, path)


SWEEP_SERIES = (("noise_reduction", "noise reduction in pauses"), ("speech_attenuation", "speech attenuation"),
                ("onset_change", "onset level change"), ("high_change", "speech above 4 kHz"),
                ("si_sdr_gain", "SI-SDR improvement"))


def rate_block(results, path):
    """ans in each mode against the rate (10 ms blocks where they fit) and
    the block length, averaged over the sweep items."""
    sweep, modes = results["sweep"], results["sweep_systems"]
    fig, axes = plt.subplots(len(modes), 2, figsize=(10.5, 3.3 * len(modes) + 0.8), sharey=True,
                             squeeze=False)
    for row, system in zip(axes, modes):
        by_rate = sorted(select(sweep, series="rate", system=system), key=lambda r: r["rate"])
        for k, (key, _) in enumerate(SWEEP_SERIES):
            row[0].semilogx([r["rate"] / 1000 for r in by_rate], [r[key] for r in by_rate], "o-",
                            color=f"C{k}")
        ticks = [r["rate"] / 1000 for r in by_rate if r["rate"] in (8000, 16000, 32000, 48000, 96000, 192000)]
        row[0].set_xticks(ticks, [f"{t:g}" for t in ticks])
        row[0].minorticks_off()
        row[0].set_ylabel(f"{system}\ndB")
        for rate, style in ((16000, "-"), (48000, "--")):
            points = sorted(select(sweep, series="block", system=system, rate=rate), key=lambda r: r["block"])
            for k, (key, _) in enumerate(SWEEP_SERIES):
                row[1].plot([r["block_ms"] for r in points], [r[key] for r in points], style, marker="o",
                            markersize=4, color=f"C{k}")
        for ax in row:
            ax.axhline(0, color="grey", lw=0.8)
            ax.grid(alpha=0.3)
    axes[-1][0].set_xlabel("rate (kHz), 10 ms blocks or the longest allowed")
    axes[-1][1].set_xlabel("block length (ms)")
    handles = [Line2D([], [], color=f"C{k}", marker="o", label=label) for k, (_, label) in enumerate(SWEEP_SERIES)]
    handles += [Line2D([], [], color="black", ls="-", label="16 kHz (block length)"),
                Line2D([], [], color="black", ls="--", label="48 kHz (block length)")]
    fig.legend(handles=handles, loc="lower center", ncol=4, fontsize=8)
    items = sweep[0]["items"] if sweep else 0
    fig.suptitle(f"ans against rate and block length: mean over {items} mono item{'s' * (items != 1)} "
                 "at 10 dB SNR")
    fig.tight_layout(rect=(0, 0.1 if len(modes) < 2 else 0.07, 1, 1))
    fig.savefig(path, dpi=90)
    plt.close(fig)


def noise_step(results, path):
    """Noise attenuation in the pauses against the time from a +10 dB step
    of the noise: the headline systems, and one mode of ans per noise."""
    steps, systems = results["step"], results["systems"]
    shown = [s for s in headline(results) if any(r["system"] == s for r in steps)]
    fig, axes = plt.subplots(1, 2, figsize=(11.5, 4.6), sharey=True)
    for system in shown:
        t, curve = step_curve(steps, system)
        axes[0].plot(t, curve, color=colour(system, systems), lw=1.4, label=system,
                     ls="--" if MATCHED in system else "-")
    per_noise_system = next((s for s in shown if s.startswith("ans speech")), shown[0] if shown else None)
    for noise in dict.fromkeys(r["noise"] for r in steps):
        t, curve = step_curve(select(steps, noise=noise), per_noise_system)
        axes[1].plot(t, curve, color=NOISE_COLOURS[noise], lw=1.4, label=corpus.NOISE_NAMES[noise])
    for ax in axes:
        ax.axvline(0, color="black", lw=0.8)
        ax.axvspan(0, 2, color="grey", alpha=0.12)
        ax.axhline(STEP_GOAL_DB, color="black", lw=0.8, ls=":")
        ax.set_xlabel("time from the noise step (s)")
        ax.grid(alpha=0.3)
    axes[0].set_ylabel("noise reduction in pauses (dB)")
    axes[0].set_title("Mean over the step items", fontsize=10)
    axes[1].set_title(f"{per_noise_system}, per noise", fontsize=10)
    axes[0].legend(fontsize=7, ncol=2)
    axes[1].legend(fontsize=8)
    fig.suptitle(f"The noise steps up by {corpus.STEP_DB:g} dB at 0 s (dotted: {STEP_GOAL_DB:g} dB)")
    _save(fig, path)


PICTURES = {"tradeoff.png": tradeoff, "per-noise.png": per_noise, "rate-block.png": rate_block,
            "noise-step.png": noise_step}


def draw_all(results, onset_data, directory):
    for name, draw in PICTURES.items():
        draw(results, os.path.join(directory, name))
    onset(onset_data, results["systems"], os.path.join(directory, "onset.png"))
