"""The library's limits, depth policy and modes, as include/ans.h defines them.

Python cannot include the header; a test reads it and checks these values
against its macros, so the two cannot drift apart.
"""

DEPTH_MIN_DB = -90.0        # ANS_DEPTH_MIN_DB
DEPTH_MAX_DB = -3.0         # ANS_DEPTH_MAX_DB
DEPTH_DEFAULT_DB = -20.0    # ANS_DEPTH_DEFAULT_DB
DEFAULT_FRAME_MS = 10.0     # ANS_DEFAULT_FRAME_MS; the rounding is ansFrameLenForMs's
MAX_SAMPLE_RATE = 10737418  # ANS_MAX_SAMPLE_RATE
INT32_MAX = 2**31 - 1       # frame_len * channels must not exceed it
# The modes by name (ANS_MODE_*_NAME) and number (ANS_MODE_*), default first.
MODES = {"default": 0, "speech": 1}
MODE_DEFAULT = "default"
_MAX_FRAME_LEN = {8000: 128, 16000: 256}   # ANS_MAX_FRAME_LEN(rate)
_MAX_FRAME_LEN_OTHER = 512


def max_frame_len(sample_rate):
    """The longest block the library takes at this rate."""
    return _MAX_FRAME_LEN.get(sample_rate, _MAX_FRAME_LEN_OTHER)
