"""One Suppressor shared by threads: calls are serialised, close waits for a call;
engines inherited through fork() refuse every call; no call waits for ever.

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

# A call after the engine was released by the exit, in the main thread (an
# exit handler that runs after the engines' release): an error, not a wait.
MAIN_THREAD_AT_EXIT = """
import atexit

def late():
    import numpy as np
    try:
        engine.process(np.zeros((480, 1), np.float32))
    except ValueError as error:
        print(error)

atexit.register(late)   # before the first engine, so it runs after their release
import ans
engine = ans.Suppressor(48000, 1)
"""

# os.fork() with engines (workers or not) alive, one of them held by another
# thread's call: the child's calls raise, its exit does not wait for the
# engines, a new engine works there, and the parent's go on.
FORKED = """
import os, sys, threading
import numpy as np
import ans

engines = [ans.Suppressor(48000, 2, workers=True), ans.Suppressor(48000, 2)]
busy = ans.Suppressor(48000, 64, frame_len=512, workers=True)
block = np.zeros((480, 2), np.float32)
running = threading.Event()

def keep_busy():
    big = np.zeros((512, 64), np.float32)
    while not busy.closed:
        busy.process(big)
        running.set()

threading.Thread(target=keep_busy, daemon=True).start()
running.wait()
pid = os.fork()
if pid == 0:
    errors = []
    for engine in engines + [busy] if {touch} else []:
        for call in (lambda: engine.process(block), lambda: setattr(engine, "depth_db", -30.0)):
            try:
                call()
            except RuntimeError as error:
                errors.append("fork" in str(error) and "spawn" in str(error))
    fresh = ans.Suppressor(48000, 2, workers=True)
    fresh.process(block)
    print(errors.count(True), flush=True)
    sys.exit(0)   # the interpreter's exit, finalisers included
print("child status", os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
engines[0].process(block)
busy.close()
print("parent")
"""

POOL = """
import multiprocessing
import numpy as np
import ans

engine = ans.Suppressor(48000, 1, workers=True)

def work(seed):
    try:
        engine.process(np.zeros(480, np.float32))
    except RuntimeError as error:
        return "fork" in str(error)
    return "no error"

if __name__ == "__main__":
    with multiprocessing.get_context("fork").Pool(2) as pool:
        print(pool.map(work, range(4)))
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


def test_a_call_in_the_main_thread_after_the_exit_released_the_engine_refuses():
    result = run_child(MAIN_THREAD_AT_EXIT)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "this Suppressor is closed"


@pytest.mark.parametrize("touch", [True, False])
def test_engines_inherited_through_fork_refuse_and_the_child_exits(touch):
    result = run_child(FORKED.format(touch=touch))
    assert result.returncode == 0, result.stderr
    expected = "6" if touch else "0"
    assert result.stdout.split("\n")[:3] == [expected, "child status 0", "parent"], result.stdout


def test_a_fork_pool_using_a_module_level_engine_fails_clearly():
    result = run_child(POOL)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str([True] * 4)
