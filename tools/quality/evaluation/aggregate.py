"""Means of the measures over chosen parts of the results."""

import warnings

import numpy as np

# (key, column heading) of every measure, in the order the tables show them.
MEASURES = (("noise_reduction", "noise reduction in pauses, dB"),
            ("speech_change", "speech level change, dB"),
            ("speech_attenuation", "speech attenuation, dB"),
            ("onset_change", "onset level change, dB"),
            ("high_change", "speech above 4 kHz, dB"),
            ("si_sdr_gain", "SI-SDR improvement, dB"),
            ("seg_snr_gain", "segmental SNR improvement, dB"),
            ("stoi_change", "STOI change"),
            ("spread_change", "pause spread change, dB"))
UNPROCESSED = "unprocessed"


def select(rows, **where):
    return [r for r in rows if all(r[k] == v for k, v in where.items())]


def mean(rows, measure, **where):
    values = np.array([r[measure] for r in select(rows, **where)], float)
    values = values[np.isfinite(values)]
    return float(values.mean()) if len(values) else float("nan")


def system_order(results):
    return [UNPROCESSED] + list(results["systems"])


# The noise step: spans of time from the step (s), the bins of its curve,
# and the attenuation it is to be back to.
STEP_SPANS_S = {"before": (-3.0, 0.0), "first": (0.0, 2.0), "after": (2.0, 8.0)}
STEP_BIN_S = 0.25
STEP_GOAL_DB = 12.0


def _attenuation_db(item, start, stop):
    t = np.asarray(item["t"])
    inside = (t >= start) & (t < stop)
    if not inside.any():
        return float("nan")
    return float(db_sum(np.asarray(item["noisy"])[inside]) - db_sum(np.asarray(item["output"])[inside]))


def db_sum(powers):
    return 10.0 * np.log10(max(float(np.sum(powers)), 1e-20))


def step_curve(step_rows, system):
    """(bin centres, mean noise attenuation per bin) of system over the
    noise-step items; each item counts its pause frames within the bin."""
    items = select(step_rows, system=system)
    edges = np.arange(STEP_SPANS_S["before"][0], STEP_SPANS_S["after"][1] + 1e-9, STEP_BIN_S)
    values = np.array([[_attenuation_db(i, a, b) for a, b in zip(edges, edges[1:])] for i in items])
    with warnings.catch_warnings():  # a bin without pause frames in any item stays NaN
        warnings.simplefilter("ignore", RuntimeWarning)
        curve = np.nanmean(values, axis=0) if len(items) else np.full(len(edges) - 1, np.nan)
    return (edges[:-1] + edges[1:]) / 2, curve


def step_summary(step_rows, system):
    """Mean noise attenuation of system before the step, in its first two
    seconds and after them; the worst item after them; and the time from
    the step after which the mean curve stays at STEP_GOAL_DB or more."""
    items = select(step_rows, system=system)
    spans = {name: [_attenuation_db(i, *span) for i in items] for name, span in STEP_SPANS_S.items()}
    centres, curve = step_curve(step_rows, system)
    ends = [c + STEP_BIN_S / 2 for c, v in zip(centres, curve) if c > 0 and v < STEP_GOAL_DB]
    if not ends:
        settle = 0.0
    elif ends[-1] >= STEP_SPANS_S["after"][1] - 1e-9:
        settle = float("inf")  # still short of the goal at the end
    else:
        settle = ends[-1]
    return {**{name: float(np.nanmean(v)) for name, v in spans.items()},
            "worst_after": float(np.nanmin(spans["after"])), "settle_s": settle}
