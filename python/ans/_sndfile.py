"""The few libsndfile calls soundfile does not offer, through its own binding.

Reads and writes go straight to sf_readf_* / sf_writef_*: soundfile's own
read and write seek after every call, and the tool does not.
"""

from soundfile import _ffi, _snd

SF_INFO_SIZE = _ffi.sizeof("SF_FORMAT_INFO")
_STRING_TYPES = range(0x01, 0x11)   # SF_STR_FIRST (title) .. SF_STR_LAST (genre)
_WRITERS = {"float32": ("float", _snd.sf_writef_float), "int16": ("short", _snd.sf_writef_short),
            "int32": ("int", _snd.sf_writef_int)}


def format_name(number):
    """libsndfile's name of a major format or subtype, "?" if it has none."""
    info = _ffi.new("SF_FORMAT_INFO*")
    info.format = number
    if _snd.sf_command(_ffi.NULL, _snd.SFC_GET_FORMAT_INFO, info, SF_INFO_SIZE) != 0 \
            or info.name == _ffi.NULL:
        return "?"
    return _ffi.string(info.name).decode("utf-8", "replace")


def major_formats():
    """(number, extension) of every major format libsndfile writes."""
    count = _ffi.new("int*")
    _snd.sf_command(_ffi.NULL, _snd.SFC_GET_FORMAT_MAJOR_COUNT, count, _ffi.sizeof("int"))
    for index in range(count[0]):
        info = _ffi.new("SF_FORMAT_INFO*")
        info.format = index
        _snd.sf_command(_ffi.NULL, _snd.SFC_GET_FORMAT_MAJOR, info, SF_INFO_SIZE)
        if info.extension != _ffi.NULL:
            yield info.format, _ffi.string(info.extension).decode("utf-8", "replace")


# A writer into nowhere: opening it, libsndfile checks the format and
# starts the encoder.
_NOWHERE_CALLS = {
    "get_filelen": _ffi.callback("sf_vio_get_filelen", lambda user: 0),
    "seek": _ffi.callback("sf_vio_seek", lambda offset, whence, user: 0),
    "read": _ffi.callback("sf_vio_read", lambda data, count, user: 0),
    "write": _ffi.callback("sf_vio_write", lambda data, count, user: count),
    "tell": _ffi.callback("sf_vio_tell", lambda user: 0),
}
_NOWHERE = _ffi.new("SF_VIRTUAL_IO*", _NOWHERE_CALLS)


def writable(number, channels, rate):
    """Whether libsndfile writes this full format for channels at rate
    (sf_format_check alone accepts some it cannot encode: MP3 in WAV)."""
    probe = _ffi.new("SF_INFO*")
    probe.format, probe.channels, probe.samplerate = number, channels, rate
    if _snd.sf_format_check(probe) == 0:
        return False
    handle = _snd.sf_open_virtual(_NOWHERE, _snd.SFM_WRITE, probe, _ffi.NULL)
    if handle == _ffi.NULL:
        return False
    _snd.sf_close(handle)
    return True


def last_open_error():
    """libsndfile's message about the last file it failed to open."""
    return _ffi.string(_snd.sf_strerror(_ffi.NULL)).decode("utf-8", "replace")


def error_of(sound_file):
    """(code, message) of the last error on an open soundfile.SoundFile."""
    handle = sound_file._file
    return (_snd.sf_error(handle),
            _ffi.string(_snd.sf_strerror(handle)).decode("utf-8", "replace"))


def log(sound_file, size=16384):
    """The first size bytes of libsndfile's log of parsing the file."""
    text = _ffi.new("char[]", size)
    _snd.sf_command(sound_file._file, _snd.SFC_GET_LOG_INFO, text, size)
    return _ffi.string(text).decode("utf-8", "replace")


def set_clipping(sound_file):
    """Float samples written to an integer format are clipped, not wrapped."""
    _snd.sf_command(sound_file._file, _snd.SFC_SET_CLIPPING, _ffi.NULL, _snd.SF_TRUE)


def read_float(sound_file, buffer, frames):
    """Reads up to frames frames into the C-contiguous float32 buffer; returns the count."""
    return _snd.sf_readf_float(sound_file._file, _ffi.cast("float*", _ffi.from_buffer(buffer)),
                               frames)


def last_frame_readable(sound_file, frames):
    """Whether frame frames - 1 of a file open for reading can be sought and read."""
    last = _ffi.new("float[]", sound_file.channels)
    return (_snd.sf_seek(sound_file._file, frames - 1, 0) == frames - 1   # SEEK_SET
            and _snd.sf_readf_float(sound_file._file, last, 1) == 1)


def write(sound_file, samples):
    """Writes C-contiguous float32, int16 or int32 frames; returns the frames written."""
    ctype, writer = _WRITERS[samples.dtype.name]
    return writer(sound_file._file, _ffi.cast(ctype + "*", _ffi.from_buffer(samples)),
                  samples.shape[0])


def strings(sound_file):
    """The file's text tags as {type: bytes}, exactly as libsndfile holds them."""
    found = {}
    for kind in _STRING_TYPES:
        text = _snd.sf_get_string(sound_file._file, kind)
        if text != _ffi.NULL:
            found[kind] = _ffi.string(text)
    return found


def set_string(sound_file, kind, text):
    _snd.sf_set_string(sound_file._file, kind, text)
