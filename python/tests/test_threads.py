"""One Suppressor shared by threads: calls are serialised, close waits for a call.

Each scenario runs in a child interpreter: without the serialisation it
deadlocks (workers) or corrupts memory, which must fail the test, not hang
or crash the test run.
"""

import os
import subprocess
import sys
import textwrap

import pytest

SHARED_STREAM = """
import collections, threading
import numpy as np
import ans

rate, channels, calls = 48000, 4, 300
block = (0.1 * np.random.default_rng(7).standard_normal((480, channels))).astype(np.float32)
with ans.Suppressor(rate, channels, workers={workers}) as alone:
    serial = collections.Counter(alone.process(block).tobytes() for _ in range(2 * calls))

engine = ans.Suppressor(rate, channels, workers={workers})
outputs = []
def feed():
    mine = [engine.process(block).tobytes() for _ in range(calls)]
    outputs.extend(mine)
threads = [threading.Thread(target=feed) for _ in range(2)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
engine.close()
# The same block every call: any serial order of the 2 x 300 calls gives
# the outputs of 600 calls on one thread, whichever thread got which.
print("same" if collections.Counter(outputs) == serial else "different")
"""

CLOSE_DURING_CALLS = """
import threading, time
import numpy as np
import ans

engine = ans.Suppressor(48000, 64, frame_len=512)
block = (0.1 * np.random.default_rng(1).standard_normal((512, 64))).astype(np.float32)
started, refused = threading.Event(), []

def call_until_closed(call):
    try:
        while True:
            call()
            started.set()
    except ValueError as error:
        refused.append(str(error))

def set_depth():
    engine.depth_db = -30.0

threads = [threading.Thread(target=call_until_closed, args=(lambda: engine.process(block),)),
           threading.Thread(target=call_until_closed, args=(lambda: engine.process(block),)),
           threading.Thread(target=call_until_closed, args=(set_depth,))]
for thread in threads:
    thread.start()
started.wait()
time.sleep(0.05)
engine.close()
for thread in threads:
    thread.join()
print(refused)
"""

EXIT_DURING_CALLS = """
import threading, time
import numpy as np
import ans

engine = ans.Suppressor(48000, 64, frame_len=512)
block = (0.1 * np.random.default_rng(1).standard_normal((512, 64))).astype(np.float32)
started = threading.Event()

def call_forever():
    while True:
        engine.process(block)
        started.set()

threading.Thread(target=call_forever, daemon=True).start()
started.wait()
time.sleep(0.05)
# exits here: the engine is released at exit while the daemon thread calls it
"""

AFTER_THE_MAIN_THREAD = """
import threading, time
import numpy as np
import ans

engine = ans.Suppressor(48000, 2)
engine.close()

def call_late():
    time.sleep(0.2)   # the main thread has finished: the interpreter waits for this one
    try:
        engine.process(np.zeros((480, 2), np.float32))
    except ValueError as error:
        print(error)

threading.Thread(target=call_late).start()
"""


def run_child(code, timeout=30):
    # With the default buffered standard error, as a user's program has.
    env = {name: value for name, value in os.environ.items() if name != "PYTHONUNBUFFERED"}
    try:
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                              capture_output=True, text=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        pytest.fail("the threads did not finish: deadlock")


@pytest.mark.parametrize("workers", [False, True])
def test_two_threads_on_one_engine_are_one_serial_stream(workers):
    result = run_child(SHARED_STREAM.format(workers=workers))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "same"


def test_close_waits_for_running_calls_and_later_calls_refuse():
    for _ in range(3):
        result = run_child(CLOSE_DURING_CALLS)
        assert result.returncode == 0, f"crashed ({result.returncode}): {result.stderr}"
        assert result.stdout.strip() == str(["this Suppressor is closed"] * 3)


def test_interpreter_exit_waits_for_a_daemon_threads_call():
    for _ in range(3):
        result = run_child(EXIT_DURING_CALLS)
        assert result.returncode == 0, f"crashed ({result.returncode}): {result.stderr}"


def test_a_closed_engine_refuses_a_call_after_the_main_thread_ended():
    result = run_child(AFTER_THE_MAIN_THREAD)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "this Suppressor is closed"
