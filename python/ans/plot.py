"""Before/after picture: two spectrograms and the level over time."""

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure

WIDTH_PX, HEIGHT_PX, DPI = 1000, 750, 100
RANGE_DB = 90.0       # colour scale: this far below the loudest bin
LEVEL_STEP_S = 0.01   # the level curve's resolution


def _mono(samples):
    samples = np.asarray(samples, np.float64)
    return samples.mean(axis=1) if samples.ndim == 2 else samples


def spectrogram_db(signal, sample_rate):
    """(dB magnitudes [frequency, time], fft size, hop) of a mono signal.

    0 dB is a full-scale sine; Hann windows of about 20 ms, 75 % overlap.
    """
    size = 1 << max(4, int(np.ceil(np.log2(sample_rate * 0.02))))
    hop = size // 4
    window = np.hanning(size)
    padded = np.concatenate([np.zeros(size // 2), signal, np.zeros(size)])
    count = max(1, (len(padded) - size) // hop + 1)
    starts = np.arange(count) * hop
    frames = padded[starts[:, None] + np.arange(size)] * window
    magnitude = np.abs(np.fft.rfft(frames, axis=1)) / (window.sum() / 2)
    return 20 * np.log10(np.maximum(magnitude.T, 1e-12)), size, hop


def level_db(signal, sample_rate):
    """(times in s, RMS level in dB full scale) in steps of 10 ms."""
    step = max(1, round(sample_rate * LEVEL_STEP_S))
    count = len(signal) // step
    power = np.square(signal[:count * step]).reshape(count, step).mean(axis=1)
    return (np.arange(count) + 0.5) * step / sample_rate, \
        10 * np.log10(np.maximum(power, 1e-12))


def draw(noisy, denoised, sample_rate, picture, title=None):
    """Writes a PNG of WIDTH_PX x HEIGHT_PX comparing two signals.

    noisy, denoised: samples of shape (frames,) or (frames, channels); the
    channels are averaged.
    """
    signals = [("noisy", _mono(noisy)), ("denoised", _mono(denoised))]
    spectra = [spectrogram_db(signal, sample_rate)[0] for _, signal in signals]
    top = np.ceil(max(spectrum.max() for spectrum in spectra) / 10) * 10
    duration = max(len(signal) for _, signal in signals) / sample_rate

    figure = Figure(figsize=(WIDTH_PX / DPI, HEIGHT_PX / DPI), dpi=DPI,
                    layout="constrained")
    grid = figure.add_gridspec(3, 2, width_ratios=[50, 1], height_ratios=[3, 3, 2])
    level_axes = figure.add_subplot(grid[2, 0])
    quietest = top
    for row, ((name, signal), spectrum) in enumerate(zip(signals, spectra)):
        axes = figure.add_subplot(grid[row, 0], sharex=level_axes)
        image = axes.imshow(spectrum, origin="lower", aspect="auto", cmap="magma",
                            vmin=top - RANGE_DB, vmax=top, interpolation="antialiased",
                            extent=(0, len(signal) / sample_rate, 0, sample_rate / 2000))
        axes.set_ylabel("frequency (kHz)")
        axes.set_title(name, loc="left")
        axes.tick_params(labelbottom=False)
        times, level = level_db(signal, sample_rate)
        level_axes.plot(times, level, label=name, linewidth=1.0)
        quietest = min(quietest, level.min(initial=top))
    colour_bar = figure.colorbar(image, cax=figure.add_subplot(grid[0:2, 1]))
    colour_bar.set_label("dB (full-scale sine = 0)")
    level_axes.set_xlim(0, duration)
    level_axes.set_ylim(max(top - RANGE_DB, np.floor(quietest / 10) * 10 - 10), top)
    level_axes.set_xlabel("time (s)")
    level_axes.set_ylabel("level (dB RMS)")
    level_axes.grid(alpha=0.3)
    level_axes.legend(loc="lower left", bbox_to_anchor=(0, 1), ncol=2, frameon=False,
                      borderaxespad=0.1)
    if title:
        figure.suptitle(title)
    FigureCanvasAgg(figure).print_png(picture)
