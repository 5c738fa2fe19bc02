"""What one evaluation covers: the full run or the short one the test suite makes."""

from dataclasses import dataclass

from . import corpus


@dataclass(frozen=True)
class Plan:
    speeches: tuple
    noises: tuple
    snrs: tuple
    rates: tuple
    layouts: tuple
    sweep_rates: tuple      # ans at each rate, 10 ms blocks where they fit
    sweep_blocks_s: tuple   # ans at each block length, at 16 and 48 kHz
    sweep_items: tuple      # (speech, noise, SNR) of every sweep point, mono
    step_noises: tuple      # the noise step: noises, SNRs before the step,
    step_snrs: tuple        # and where the step falls against the speech
    step_offsets_s: tuple
    onset_item: tuple = ("voice", "pink", 10, 16000)
    onset_after_s: float = 3.0  # the onset shown is the first after this
    step_speech: str = "voice"
    step_rate: int = 16000

    @property
    def items(self):
        """(speech, noise, SNR, rate, channels) of every corpus item."""
        return tuple((s, n, snr, r, corpus.LAYOUTS[layout]) for s in self.speeches for n in self.noises
                     for snr in self.snrs for r in self.rates for layout in self.layouts)


FULL = Plan(speeches=corpus.SPEECHES, noises=corpus.NOISES, snrs=corpus.SNRS_DB, rates=corpus.RATES,
            layouts=tuple(corpus.LAYOUTS), sweep_rates=(8000, 11025, 16000, 22050, 32000, 44100, 48000,
                                                        96000, 192000),
            sweep_blocks_s=(0.002, 0.004, 0.005, 0.008, 0.01, None),
            sweep_items=tuple((s, n, 10) for s in corpus.SPEECHES for n in corpus.NOISES),
            step_noises=("white", "pink", "brown", "hum", "fan"), step_snrs=(20, 10),
            step_offsets_s=(0.0, 0.25, 0.5, 0.75, 1.0, 1.25))
SHORT = Plan(speeches=("voice",), noises=("pink", "hum"), snrs=(10,), rates=(16000,), layouts=("mono",),
             sweep_rates=(16000, 96000), sweep_blocks_s=(0.002, None), sweep_items=(("voice", "pink", 10),),
             step_noises=("pink",), step_snrs=(20,), step_offsets_s=(0.0,))
