"""Means of the measures over chosen parts of the results."""

import numpy as np

# (key, column heading) of every measure, in the order the tables show them.
MEASURES = (("noise_reduction", "noise reduction in pauses, dB"),
            ("speech_change", "speech level change, dB"),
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
