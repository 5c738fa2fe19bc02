"""Which format an output file gets, and how samples are stored in it.

These are ans-denoise's rules, so that `python -m ans denoise` and the tool
write the same file: the major format from the output's extension, the
input's sample format or the nearest one the output holds (with a notice),
and integer samples rounded to nearest here, before libsndfile sees them.
"""

import os

import numpy as np
from soundfile import _formats, _subtypes

from . import _sndfile as sndfile
from ._errors import FileError

_MAJOR_NAMES = {value: name for name, value in _formats.items()}
_SUBTYPE_NAMES = {value: name for name, value in _subtypes.items()}
_TYPEMASK, _SUBMASK = 0x0FFF0000, 0x0000FFFF

# Extensions libsndfile does not list as a major format's own.
_ALIASES = {"ogg": _formats["OGG"], "opus": _formats["OGG"], "aif": _formats["AIFF"],
            "wave": _formats["WAV"]}

# Integer subtypes rounded here, and the width each is handed to libsndfile
# at: 8-bit as 16-bit values (libsndfile keeps the high byte), 24-bit as
# 32-bit values (it keeps the high three bytes).
_ROUNDED = {"PCM_S8": (8, np.int16, 8), "PCM_U8": (8, np.int16, 8),
            "PCM_16": (16, np.int16, 0), "PCM_24": (24, np.int32, 8)}


def _extension(path):
    return os.path.splitext(os.fspath(path))[1][1:]


def major_format_for(path):
    """The major format (libsndfile's number) the extension of path names, 0 if none."""
    extension = _extension(path).lower()
    if not extension:
        return 0
    if extension in _ALIASES:
        return _ALIASES[extension]
    for number, own in sndfile.major_formats():
        if own.lower() == extension:
            return number & _TYPEMASK
    return 0


def major_of(number):
    """The major format of a full format number."""
    return number & _TYPEMASK


def format_number(major_name, subtype_name):
    """libsndfile's number for soundfile's names of a major format and subtype."""
    return _formats[major_name] | _subtypes[subtype_name]


def output_format(path, major, input_format, channels, rate, float_output):
    """(major, subtype, notice) for writing samples of input_format into path.

    major: the major format's number; input_format: the input's full format
    number. The names are soundfile's; notice is "" unless the input's
    sample format had to change. Raises FileError when nothing fits.
    """
    major_name = sndfile.format_name(major)
    if float_output:
        if not sndfile.usable(major | _subtypes["FLOAT"], channels, rate):
            raise FileError(path, f"{major_name} cannot hold 32-bit float samples (--float)")
        return _MAJOR_NAMES[major], "FLOAT", ""
    input_subtype = input_format & _SUBMASK
    opus = _extension(path).lower() == "opus"
    candidates = [_subtypes["OPUS"] if opus else input_subtype, input_subtype,
                  _subtypes["FLOAT"], _subtypes["PCM_24"], _subtypes["PCM_16"],
                  _subtypes["VORBIS"]]
    for subtype in candidates:
        if not sndfile.usable(major | subtype, channels, rate) or subtype not in _SUBTYPE_NAMES:
            continue
        notice = ""
        if subtype != input_subtype and not opus:
            notice = (f"{path}: {major_name} cannot hold {sndfile.format_name(input_subtype)} "
                      f"samples; writing {sndfile.format_name(subtype)}")
        return _MAJOR_NAMES[major], _SUBTYPE_NAMES[subtype], notice
    raise FileError(path, f"{major_name} cannot hold {channels} channels at {rate} Hz")


def stored_samples(block, subtype):
    """block (float32, frames x channels) as the array to hand libsndfile for subtype.

    Integer subtypes of up to 24 bits are rounded to nearest (ties to even)
    at their depth, clipped at full scale, NaN as 0, and passed as integers
    so that libsndfile's own conversion, which rounds down, never applies.
    Every other subtype takes the floats (libsndfile clips them).
    """
    if subtype not in _ROUNDED:
        return block
    bits, dtype, shift = _ROUNDED[subtype]
    scale = np.float32(2 ** (bits - 1))
    with np.errstate(invalid="ignore", over="ignore"):
        steps = np.rint(block * scale)
    steps = np.clip(steps, -scale, scale - 1)
    steps[np.isnan(steps)] = 0
    return steps.astype(dtype) << dtype(shift)


_TAG_NAMES = {1: "title", 2: "copyright", 3: "software", 4: "artist", 5: "comment",
              6: "date", 7: "album", 8: "license", 9: "track number", 16: "genre"}


def _strict_utf8(text):
    """UTF-8 as every writer takes it: shortest forms, no surrogates, at most
    U+10FFFF, and not U+FFFE or U+FFFF, which FLAC refuses."""
    try:
        decoded = text.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return "\ufffe" not in decoded and "\uffff" not in decoded


def output_tags(tags):
    """(tags, converted): the input's text tags {type: bytes} as every writer
    takes them, with the names of those that were not UTF-8 and were taken
    as Latin-1 (the usual 8-bit encoding of WAV INFO chunks) and converted."""
    out, converted = {}, []
    for kind, text in tags.items():
        if not _strict_utf8(text):
            text = text.decode("latin-1").encode("utf-8")
            converted.append(_TAG_NAMES.get(kind, "text"))
        out[kind] = text
    return out, converted
