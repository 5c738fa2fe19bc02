"""What one evaluation covers: the full run or the short one the test suite makes."""

from dataclasses import dataclass

from . import corpus
from .systems import DEFAULT_ANS


@dataclass(frozen=True)
class Plan:
    speeches: tuple
    noises: tuple
    snrs: tuple
    rates: tuple
    layouts: tuple
    sweep_rates: tuple      # ans at each rate, 10 ms blocks where they fit
    sweep_blocks_s: tuple   # ans at each block length, at 16 and 48 kHz
    sweep_item: tuple = ("voice", "pink", 10)
    sweep_system = DEFAULT_ANS
    onset_item: tuple = ("voice", "pink", 10, 16000)


FULL = Plan(speeches=corpus.SPEECHES, noises=corpus.NOISES, snrs=corpus.SNRS_DB, rates=corpus.RATES,
            layouts=tuple(corpus.LAYOUTS), sweep_rates=(8000, 11025, 16000, 22050, 32000, 44100, 48000,
                                                        96000, 192000),
            sweep_blocks_s=(0.002, 0.004, 0.005, 0.008, 0.01, None))
SHORT = Plan(speeches=("voice",), noises=("pink", "hum"), snrs=(10,), rates=(16000,), layouts=("mono",),
             sweep_rates=(16000, 96000), sweep_blocks_s=(0.002, None))
