"""python3 -m evaluation.example_report CLEAN NOISY DENOISED

How a denoiser did on a mix whose clean speech is known, with the
evaluation's measures (see docs/quality.md). The three files must be
aligned, of one rate and one channel count."""

import sys

import soundfile as sf

from .measures import Stems


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 3:
        print("usage: python3 -m evaluation.example_report CLEAN NOISY DENOISED", file=sys.stderr)
        return 2
    (clean, rate), (noisy, noisy_rate), (denoised, out_rate) = (sf.read(p, always_2d=True) for p in argv)
    if not (rate == noisy_rate == out_rate and clean.shape == noisy.shape == denoised.shape):
        print("example_report: the three files differ in rate, length or channels", file=sys.stderr)
        return 1
    stems = Stems(clean, noisy - clean, rate)
    m = stems.measure(denoised)
    print(f"noise in the speech pauses: {m['noise_reduction']:.1f} dB lower "
          f"(pause spread {m['spread_change']:+.1f} dB)")
    print(f"speech level: {m['speech_change']:+.1f} dB (onsets {m['onset_change']:+.1f} dB, "
          f"above 4 kHz {m['high_change']:+.1f} dB)")
    attenuation = round(m["speech_attenuation"], 1) + 0.0  # no "-0.0" for a trace of gain
    print(f"speech attenuation, residual noise left out: {attenuation:.1f} dB")
    print(f"SI-SDR: {m['si_sdr_gain']:+.1f} dB, segmental SNR: {m['seg_snr_gain']:+.1f} dB, "
          f"STOI: {m['stoi_change']:+.2f} (from {stems.noisy_stoi:.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
