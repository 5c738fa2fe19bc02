"""Which format an output file gets, and how samples and tags are stored in it.

These are ans-denoise's rules, so that `python -m ans denoise` and the tool
write the same file.

Container: the one the output's extension names (libsndfile's own
extensions plus the aliases ogg, opus, aif, aifc, wave, mp3); an extension
that names none is refused as a usage error (exit status 2).

Samples: the first of these that libsndfile can write into the container
for the input's channels and rate (tried by opening a writer):
  1. Opus, when the extension is .opus;
  2. the input's own sample format, unless it is a lossy codec (Vorbis,
     Opus, MPEG) and the container is not the input's, or a block codec
     (ADPCM, GSM 6.10, G.72x, DWVW), which would make the output longer;
  3. 32-bit float, 24-bit, 16-bit PCM, Vorbis, MPEG layer III, in this
     order, with a notice saying why the input's own could not be kept.
float_output asks for 32-bit float and fails where the container has none.

Integer samples of 8, 16 and 24 bits are rounded to nearest here (ties to
even), clipped at full scale, NaN as 0, and handed to libsndfile as
integers, so that its own conversion, which rounds down, never applies.
"""

import numpy as np
from soundfile import _formats, _subtypes

from . import _sndfile as sndfile
from ._errors import EXIT_USAGE, FileError

_MAJOR_NAMES = {value: name for name, value in _formats.items()}
_SUBTYPE_NAMES = {value: name for name, value in _subtypes.items()}
_TYPEMASK, _SUBMASK = 0x0FFF0000, 0x0000FFFF

_ALIASES = {"ogg": "OGG", "opus": "OGG", "aif": "AIFF", "aifc": "AIFF", "wave": "WAV",
            "mp3": "MP3"}
LOSSY = {"VORBIS", "OPUS", "MPEG_LAYER_I", "MPEG_LAYER_II", "MPEG_LAYER_III"}
_BLOCK_CODECS = {"IMA_ADPCM", "MS_ADPCM", "GSM610", "VOX_ADPCM", "NMS_ADPCM_16",
                 "NMS_ADPCM_24", "NMS_ADPCM_32", "G721_32", "G723_24", "G723_40", "DWVW_12",
                 "DWVW_16", "DWVW_24", "DWVW_N"}
_FALLBACKS = ("FLOAT", "PCM_24", "PCM_16", "VORBIS", "MPEG_LAYER_III")

# Integer subtypes rounded here: (bits, the integers libsndfile is handed,
# the shift into them). libsndfile narrows 16-bit values to 8 bits and
# 32-bit values to 24 bits by dropping the low bits.
_ROUNDED = {"PCM_S8": (8, np.int16, 8), "PCM_U8": (8, np.int16, 8),
            "PCM_16": (16, np.int16, 0), "PCM_24": (24, np.int32, 8)}

_TAG_NAMES = {1: "title", 2: "copyright", 3: "software", 4: "artist", 5: "comment",
              6: "date", 7: "album", 8: "license", 9: "track number", 16: "genre"}

UNKNOWN_FORMAT = ("unknown output format; name it by its extension "
                  "(.wav, .flac, .ogg, .aiff, ...)")


def _extension(path):
    path = str(path)
    dot = path.rfind(".")
    return "" if dot < 0 or dot < path.rfind("/") else path[dot + 1:].lower()


def major_format_for(path, status=EXIT_USAGE):
    """The container's number for the extension of path; FileError(status) if none
    (a usage error, as the tool makes it in single-file and batch mode alike)."""
    extension = _extension(path)
    if extension in _ALIASES:
        return _formats[_ALIASES[extension]]
    for number, own in sndfile.major_formats():
        if extension and own.lower() == extension:
            return number & _TYPEMASK
    raise FileError(path, UNKNOWN_FORMAT, status)


def format_number(major_name, subtype_name):
    """libsndfile's number for soundfile's names of a major format and subtype."""
    return _formats[major_name] | _subtypes[subtype_name]


OPUS_NOTICE = ("writing Opus, a lossy codec: the output is the denoised sound encoded "
               "anew, not its samples bit for bit (.flac or .wav keep them)")


# --bits: the sample format asked for (--float is --bits float).
BITS = {"16": "PCM_16", "24": "PCM_24", "32": "PCM_32", "float": "FLOAT"}


def output_format(path, input_format, channels, rate, float_output, bits=None):
    """(major, subtype, notice) of the output path for input samples of input_format.

    bits ("16", "24", "32" or "float"; float_output means "float") asks for
    one sample format, and raises FileError where the container has none.

    The names are soundfile's; notice is "" unless the input's sample
    format could not be kept. Raises FileError when nothing fits.
    """
    major = major_format_for(path)
    major_name = sndfile.format_name(major)

    def writable(subtype):
        return subtype in _subtypes and sndfile.writable(major | _subtypes[subtype], channels,
                                                         rate)
    bits = "float" if float_output and bits is None else bits
    if bits is not None:
        if not writable(BITS[bits]):
            raise FileError(path, f"{major_name} cannot hold 32-bit float samples (--float)"
                            if bits == "float" else
                            f"{major_name} cannot hold {bits}-bit integer samples (--bits {bits})")
        return _MAJOR_NAMES[major], BITS[bits], ""
    own = _SUBTYPE_NAMES.get(input_format & _SUBMASK, "")
    same_container = input_format & _TYPEMASK == major
    keepable = own not in _BLOCK_CODECS and (own not in LOSSY or same_container)
    opus = _extension(path) == "opus"
    if opus and writable("OPUS"):
        return _MAJOR_NAMES[major], "OPUS", f"{path}: {OPUS_NOTICE}"
    if keepable and writable(own) and not opus:
        return _MAJOR_NAMES[major], own, ""
    own_name = sndfile.format_name(input_format & _SUBMASK)
    if opus:
        why = f"Opus cannot be written with {channels} channel(s) at {rate} Hz"
    elif own in _BLOCK_CODECS:
        why = f"{own_name} fills whole blocks, which would make the output longer"
    elif keepable:
        why = f"{major_name} cannot hold {own_name} samples"
    else:
        why = f"{own_name} is not re-encoded into {major_name}"
    for subtype in _FALLBACKS:
        if writable(subtype):
            notice = f"{path}: {why}; writing {sndfile.format_name(_subtypes[subtype])}"
            return _MAJOR_NAMES[major], subtype, notice
    raise FileError(path, f"{major_name} cannot hold {channels} channels at {rate} Hz")


def stored_samples(block, subtype):
    """block (float32, frames x channels) as the array to hand libsndfile for subtype."""
    if subtype not in _ROUNDED:
        return block
    bits, dtype, shift = _ROUNDED[subtype]
    scale = np.float32(2 ** (bits - 1))
    with np.errstate(invalid="ignore", over="ignore"):
        steps = np.rint(block * scale)
    steps = np.clip(steps, -scale, scale - 1)
    steps[np.isnan(steps)] = 0
    return steps.astype(dtype) << dtype(shift)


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
