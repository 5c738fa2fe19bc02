"""The evaluation's pictures, drawn with matplotlib into PNG files."""

import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

from . import corpus, levels  # noqa: E402
from .aggregate import mean  # noqa: E402

FAMILIES = (("ans", "tab:blue", "o"), ("SpeexDSP", "tab:orange", "s"), ("WebRTC", "tab:green", "^"))


def _family(label):
    return next(f for f in FAMILIES if label.startswith(f[0]))


def tradeoff(results, path):
    """Speech level change against noise reduction, per system and setting."""
    fig, ax = plt.subplots(figsize=(7, 4.5))
    for name, colour, marker in FAMILIES:
        labels = [s for s in results["systems"] if s.startswith(name)]
        if not labels:
            continue
        x = [mean(results["rows"], "noise_reduction", system=s) for s in labels]
        y = [mean(results["rows"], "speech_change", system=s) for s in labels]
        ax.plot(x, y, marker=marker, color=colour, label=name)
        for label, xi, yi in zip(labels, x, y):
            ax.annotate(label[len(name):].strip(), (xi, yi), textcoords="offset points", xytext=(5, 4),
                        fontsize=8)
    ax.axhline(0, color="grey", lw=0.8)
    ax.set_xlabel("noise reduction in speech pauses (dB)")
    ax.set_ylabel("speech level change in speech (dB)")
    ax.set_title("Trade-off: mean over the corpus")
    ax.grid(alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def per_noise(results, path):
    """Noise reduction and speech level change per noise, bars per system."""
    noises = [n for n in corpus.NOISES if any(r["noise"] == n for r in results["rows"])]
    systems = results["systems"]
    fig, axes = plt.subplots(2, 1, figsize=(9, 6.5), sharex=True)
    width = 0.8 / len(systems)
    cmap = plt.get_cmap("tab10")
    for ax, measure, title in zip(axes, ("noise_reduction", "speech_change"),
                                  ("noise reduction in pauses (dB)", "speech level change (dB)")):
        for k, system in enumerate(systems):
            values = [mean(results["rows"], measure, system=system, noise=n) for n in noises]
            ax.bar(np.arange(len(noises)) + (k - len(systems) / 2 + 0.5) * width, values, width,
                   label=system, color=cmap(k))
        ax.axhline(0, color="grey", lw=0.8)
        ax.set_ylabel(title)
        ax.grid(axis="y", alpha=0.3)
    axes[1].set_xticks(range(len(noises)), [corpus.NOISE_NAMES[n] for n in noises])
    axes[0].set_ylim(top=axes[0].get_ylim()[1] * 1.4)  # room for the legend
    axes[0].legend(ncol=3, fontsize=8)
    axes[0].set_title("Per noise: mean over speech, SNR, rate and layout")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def envelope_db(x, rate, window_s=0.005):
    n = max(1, int(round(window_s * rate)))
    power = np.convolve(x ** 2, np.ones(n) / n, mode="same")
    return levels.db(power)


def onset(onset_data, path):
    """Envelopes of the clean, noisy and processed signals around a speech onset."""
    rate = onset_data["rate"]
    start = onset_data["onset"] * levels.frame_len(rate)
    view = slice(max(0, start - int(0.15 * rate)), start + int(0.45 * rate))
    t = (np.arange(view.start, view.stop) - start) / rate * 1000
    fig, ax = plt.subplots(figsize=(8, 4.2))
    styles = {"clean": ("black", 1.6), "noisy": ("silver", 1.0)}
    for label, trace in onset_data["traces"].items():
        colour, lw = styles.get(label) or (_family(label)[1], 1.2)
        ax.plot(t, envelope_db(trace, rate)[view], color=colour, lw=lw, label=label)
    speech, noise, snr, _ = onset_data["item"]
    ax.set_title(f"A speech onset: {corpus.SPEECH_NAMES[speech]} in {corpus.NOISE_NAMES[noise]} noise, "
                 f"{snr} dB SNR, {rate // 1000} kHz (5 ms power)")
    ax.set_xlabel("time from the onset (ms)")
    ax.set_ylabel("level (dBFS)")
    ax.set_ylim(bottom=max(ax.get_ylim()[0], -90))
    ax.grid(alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def rate_block(results, path):
    """ans's measures against the rate (10 ms blocks where they fit) and the block length."""
    sweep = results["sweep"]
    fig, axes = plt.subplots(1, 2, figsize=(10, 4), sharey=True)
    by_rate = sorted((r for r in sweep if r["series"] == "rate"), key=lambda r: r["rate"])
    series = (("noise_reduction", "noise reduction"), ("speech_change", "speech level"),
              ("onset_change", "onsets"), ("high_change", "speech above 4 kHz"))
    for key, label in series:
        axes[0].semilogx([r["rate"] / 1000 for r in by_rate], [r[key] for r in by_rate], "o-", label=label)
    ticks = [r["rate"] / 1000 for r in by_rate if r["rate"] in (8000, 16000, 32000, 48000, 96000, 192000)]
    axes[0].set_xticks(ticks, [f"{t:g}" for t in ticks])
    axes[0].minorticks_off()
    axes[0].set_xlabel("rate (kHz), 10 ms blocks or the longest allowed")
    axes[0].set_ylabel("dB")
    for rate, style in ((16000, "-"), (48000, "--")):
        points = sorted((r for r in sweep if r["series"] == "block" and r["rate"] == rate),
                        key=lambda r: r["block"])
        for k, (key, label) in enumerate(series):
            axes[1].plot([r["block_ms"] for r in points], [r[key] for r in points], style, marker="o",
                         color=f"C{k}", label=f"{label}, {rate // 1000} kHz")
    axes[1].set_xlabel("block length (ms)")
    for ax in axes:
        ax.axhline(0, color="grey", lw=0.8)
        ax.grid(alpha=0.3)
    axes[0].legend(fontsize=8)
    axes[1].legend(fontsize=7, ncol=2)
    fig.suptitle(f"{results['sweep_system']} on one item: rate and block length")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


PICTURES = {"tradeoff.png": tradeoff, "per-noise.png": per_noise, "rate-block.png": rate_block}


def draw_all(results, onset_data, directory):
    for name, draw in PICTURES.items():
        draw(results, os.path.join(directory, name))
    onset(onset_data, os.path.join(directory, "onset.png"))
