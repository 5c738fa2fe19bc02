"""One noise-suppression engine, block by block."""

import os
import threading
import weakref

import numpy as np

from . import _arguments as check
from ._library import library
from ._limits import DEPTH_DEFAULT_DB, MODE_DEFAULT, MODES


class Suppressor:
    """A libans engine for one stream of interleaved float32 audio.

    sample_rate  Hz, 1 .. 10737418.
    channels     number of interleaved channels, >= 1.
    depth_db     suppression depth, -90 .. -3 dB.
    frame_len    samples per channel per block; None means 10 ms, capped at
                 what the library allows (128 at 8000 Hz, 256 at 16000 Hz,
                 512 at any other rate).
    workers      True runs each channel on a worker thread of its own; the
                 output is bit-identical either way.
    mode         "default", or "speech": a noise tracker that keeps voices at
                 their level and clarity (calls, recordings, dictation), at
                 the cost of a few dB less noise removed in long pauses and
                 more babble kept. Changeable while running (the mode
                 property), without a click.

    Output lags input by one block (`latency` samples). The engine is
    released by close(), at the end of a with block, or when the object is
    collected, whichever comes first, and only once.

    One engine is one stream. Its calls (process, the depth setter, close)
    are serialised by a lock, so threads may share it without harm, but
    their blocks then follow one another in that single stream: give every
    stream an engine of its own. close() waits for a running process().

    An engine is not copied: copy.copy, copy.deepcopy and pickle raise
    TypeError (a copy would share the engine's state and its release). After
    os.fork() the child's inherited engines raise RuntimeError on every call
    and are left alone at its exit (their worker threads do not exist there):
    create engines after forking, or use multiprocessing's "spawn" method.
    """

    def __init__(self, sample_rate, channels, depth_db=DEPTH_DEFAULT_DB, frame_len=None,
                 workers=False, mode=MODE_DEFAULT):
        self._sample_rate = check.sample_rate(sample_rate)
        self._frame_len = check.frame_len(frame_len, self._sample_rate)
        self._channels = check.channels(channels, self._frame_len)
        self._depth_db = check.depth_db(depth_db)
        self._workers = check.workers(workers)
        self._mode = check.mode(mode)
        self._lib = library()
        handle = self._lib.ansInit(self._frame_len, self._channels, self._sample_rate,
                                   self._depth_db, self._workers)
        if not handle:
            raise MemoryError("ansInit could not create the engine "
                              "(out of memory or worker threads)")
        self._handle = handle
        self._lib.ansSetMode(handle, MODES[self._mode])   # a checked mode: always taken
        # ctypes lets go of the GIL during a call: this keeps calls apart.
        self._lock = threading.Lock()
        # Also at interpreter exit, when a daemon thread may be in a call.
        self._release = weakref.finalize(self, _release, self._lib, handle, self._lock)
        self._closed_by_call = False
        self._forked = False
        _engines.add(self)

    @property
    def sample_rate(self):
        return self._sample_rate

    @property
    def channels(self):
        return self._channels

    @property
    def frame_len(self):
        return self._frame_len

    @property
    def workers(self):
        return self._workers

    @property
    def latency(self):
        """The delay of the output behind the input, in samples per channel."""
        return self._frame_len

    @property
    def closed(self):
        return not self._release.alive

    @property
    def depth_db(self):
        return self._depth_db

    @depth_db.setter
    def depth_db(self, value):
        value = check.depth_db(value)
        self._set(self._lib.ansSet, value)
        self._depth_db = value

    @property
    def mode(self):
        return self._mode

    @mode.setter
    def mode(self, value):
        """From the next block on; the noise estimate carries over."""
        value = check.mode(value)
        self._set(self._lib.ansSetMode, MODES[value])
        self._mode = value

    def _set(self, function, value):
        """Calls function(handle, value) of the library, a setting the next block uses."""
        self._live_handle()   # before the lock, which a fork may have left held
        with self._lock:
            function(self._live_handle(), value)

    def process(self, block, out=None):
        """Denoises one block and returns the block from one block earlier.

        block: shape (frame_len, channels) or flat interleaved
        (frame_len * channels,), float32 or convertible to it. The result
        has the block's shape and dtype float32; with out (a writeable,
        C-contiguous float32 array of either shape) it is written there
        and out is returned. out may be block itself.
        """
        self._live_handle()
        source = check.samples("block", block)
        self._check_shape("block", source.shape)
        if out is None:
            out = np.empty(source.shape, np.float32)
        else:
            self._check_out(out)
        source = np.require(source, np.float32, ("C_CONTIGUOUS", "ALIGNED"))
        if source is not out and np.may_share_memory(source, out):
            source = source.copy()   # the library allows only exact in-place
        with self._lock:
            self._lib.ansProcess(self._live_handle(), source.ctypes.data, out.ctypes.data)
        return out

    def _process_blocks(self, source, out):
        """Denoises the consecutive blocks of source into out, as that many
        process() calls would, under one hold of the lock.

        source, out: C-contiguous, aligned float32 arrays of shape
        (blocks * frame_len, channels), the same or not overlapping; the
        caller checks them (this is the path of the whole-signal and file
        functions, where a check per block would cost more than the block).
        """
        step = self._frame_len * self._channels * 4   # bytes per block
        source_at, out_at = source.ctypes.data, out.ctypes.data
        process = self._lib.ansProcess
        self._live_handle()   # before the lock, which a fork may have left held
        with self._lock:
            handle = self._live_handle()
            for offset in range(0, len(source) // self._frame_len * step, step):
                process(handle, source_at + offset, out_at + offset)

    def close(self):
        """Releases the engine once a running call has returned; later calls raise."""
        self._closed_by_call = True
        self._release()

    def __copy__(self):
        raise TypeError(_NOT_COPIED)

    def __deepcopy__(self, memo):
        raise TypeError(_NOT_COPIED)

    def __reduce_ex__(self, protocol):
        raise TypeError("a Suppressor cannot be pickled: create one in the process that uses it")

    def __enter__(self):
        self._live_handle()
        return self

    def __exit__(self, *exc_info):
        self.close()

    def __repr__(self):
        state = "closed" if self.closed else f"depth_db={self._depth_db:g}, mode={self._mode!r}"
        return (f"Suppressor(sample_rate={self._sample_rate}, channels={self._channels}, "
                f"frame_len={self._frame_len}, workers={self._workers}, {state})")

    def _live_handle(self):
        if self._forked:
            raise RuntimeError("this Suppressor was created before os.fork(); its engine is not "
                               "usable in the child process: create engines after forking, "
                               "or use multiprocessing's 'spawn' start method")
        if self.closed:
            if not self._closed_by_call and threading.current_thread() is not threading.main_thread():
                # Released by the interpreter's exit (not collected: this
                # thread holds the object), so this is a daemon thread: it
                # waits for the end, as an error printed while the
                # interpreter shuts down can abort it.
                threading.Event().wait()
            raise ValueError("this Suppressor is closed")
        return self._handle

    def _shapes(self):
        return (self._frame_len, self._channels), (self._frame_len * self._channels,)

    def _check_shape(self, name, shape):
        block, flat = self._shapes()
        if shape not in (block, flat):
            raise ValueError(f"{name} must have shape {block} or {flat}, got {shape}")

    def _check_out(self, out):
        if not isinstance(out, np.ndarray) or out.dtype != np.float32:
            raise TypeError("out must be a numpy array of dtype float32, got "
                            + (f"dtype {out.dtype}" if isinstance(out, np.ndarray)
                               else type(out).__name__))
        self._check_shape("out", out.shape)
        if not (out.flags.c_contiguous and out.flags.aligned and out.flags.writeable):
            raise ValueError("out must be a writeable, C-contiguous, aligned array")


def _release(lib, handle, lock):
    with lock:
        lib.ansRelease(handle)


# Every engine not yet collected, for the child of a fork.
_engines = weakref.WeakSet()
_NOT_COPIED = ("a Suppressor cannot be copied: it is one stream's engine; "
               "create another one for another stream")


def _disown_after_fork():
    """In the child of os.fork(): the engines' worker threads and any thread
    inside a call stayed in the parent, so the inherited engines are neither
    used nor released here (their memory goes with the child's exit)."""
    for engine in list(_engines):
        engine._forked = True
        engine._release.detach()
    _engines.clear()


os.register_at_fork(after_in_child=_disown_after_fork)
