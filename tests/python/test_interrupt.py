"""Ctrl+C in the middle of a run: a child process running the search or the proof without a
time limit is sent SIGINT; it raises KeyboardInterrupt within a second and no thread of the run
is left behind."""

import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

CHILD = textwrap.dedent("""
    import os, sys
    import numpy as np
    import tolvane

    def threads():
        return len(os.listdir("/proc/self/task"))

    rng = np.random.default_rng(8)
    A = rng.integers(0, 100, size=(40, 40))
    B = rng.integers(0, 100, size=(40, 40))
    before = threads()
    told = []

    def started(progress):
        if not told:
            told.append(True)
            print("running", flush=True)

    try:
        tolvane.quadratic_assignment(A, B, sys.argv[1],
                                     {"seconds": None, "threads": 2, "callback": started})
    except KeyboardInterrupt:
        print("interrupted", threads() - before, flush=True)
""")


@pytest.mark.parametrize("method", ["search", "proof"])
def test_ctrl_c_raises_keyboard_interrupt(method):
    child = subprocess.Popen([sys.executable, "-c", CHILD, method], stdout=subprocess.PIPE,
                             text=True, env=os.environ.copy())
    # A child that does not hear the signal is killed, so that the test fails instead of hanging.
    watchdog = threading.Timer(20, child.kill)
    watchdog.start()
    try:
        assert child.stdout.readline().strip() == "running"
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        line = child.stdout.readline().strip()
        heard = time.monotonic() - sent
        assert line == "interrupted 0"
        assert heard < 1.0
        assert child.wait(timeout=30) == 0
    finally:
        watchdog.cancel()
        if child.poll() is None:
            child.kill()
            child.wait()
