"""Finding and loading libans.so.0, and the prototypes of its functions."""

import ctypes
import os

SONAME = "libans.so.0"
ENV_VAR = "ANS_LIBRARY"
_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
# python/ans/ of a checkout whose library is built in build/, used in place
# (PYTHONPATH, an editable install): build/src/libans.so.0.
_CHECKOUT_BUILD = os.path.join(os.path.dirname(os.path.dirname(_PACKAGE_DIR)), "build", "src",
                               SONAME)

_loaded = None


class LibraryNotFoundError(OSError):
    """libans could not be loaded from any of the places searched."""


def _declare(lib):
    # Blocks go as plain addresses (the caller checks them): a converter
    # written in Python would turn a KeyboardInterrupt into ctypes' own error.
    lib.ansInit.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
                            ctypes.c_float, ctypes.c_uint8]
    lib.ansInit.restype = ctypes.c_void_p
    lib.ansSet.argtypes = [ctypes.c_void_p, ctypes.c_float]
    lib.ansSet.restype = None
    lib.ansSetMode.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    lib.ansSetMode.restype = ctypes.c_int
    lib.ansProcess.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    lib.ansProcess.restype = None
    lib.ansRelease.argtypes = [ctypes.c_void_p]
    lib.ansRelease.restype = None
    return lib


def _candidates(path):
    """The places to try, in order, as (description, path) pairs.

    An explicit path or ANS_LIBRARY is the only candidate: a library the user
    named must not be silently replaced by another one found elsewhere.
    """
    if path is not None:
        return [("the path given to load_library", os.fspath(path))]
    if os.environ.get(ENV_VAR):
        return [(f"{ENV_VAR}", os.environ[ENV_VAR])]
    return [("next to the package", os.path.join(_PACKAGE_DIR, SONAME)),
            ("the checkout's build tree", _CHECKOUT_BUILD),
            ("the system's library path", SONAME)]


def load_library(path=None):
    """Loads libans and makes it the library every new Suppressor uses.

    path: the shared object to load; when None, the ANS_LIBRARY environment
    variable, else a libans.so.0 inside the package directory, else the
    build/src/libans.so.0 of the checkout the package lies in (used in
    place or installed editable), else the system's library search path
    (LD_LIBRARY_PATH, ldconfig's cache).
    Raises LibraryNotFoundError listing every place tried.
    """
    global _loaded
    tried = []
    for where, candidate in _candidates(path):
        if os.sep in candidate and not os.path.exists(candidate):
            tried.append(f"  {where}: {candidate} (no such file)")
            continue
        try:
            lib = ctypes.CDLL(candidate)
            _loaded = _declare(lib)
            return _loaded
        except (OSError, AttributeError) as error:
            tried.append(f"  {where}: {candidate} ({error})")
    raise LibraryNotFoundError(
        f"cannot load {SONAME}; tried:\n" + "\n".join(tried) +
        f"\nBuild the library and set {ENV_VAR} to its path, or install it "
        "(cmake --install, then ldconfig), or install this package again from "
        "a checkout whose library is built in build/ (pip install ./python).")


def library():
    """The loaded library, loading it from the default places on first use."""
    return _loaded if _loaded is not None else load_library()
