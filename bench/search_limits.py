#!/usr/bin/env python3
"""How soon the search returns at large n: after a time limit of seconds=0.01 and after Ctrl+C.

Usage: bench/search_limits.py [--sizes 2000,5000] [--kinds dense,sparse,scipy]
                              [--interrupt-at 0.3,3] [--repeats 2]

For each size and kind (random symmetric integers 0 .. 99 with zero diagonal; sparse keeps 5 %
of A's entries, scipy passes that A as a scipy.sparse CSR matrix), prints
  seconds   the wall time of quadratic_assignment(A, B, options={"seconds": 0.01, "threads": 1})
            as a whole, with nit and searched of its result;
  Ctrl+C    a child process runs the same call without a time limit and is sent SIGINT at each
            of --interrupt-at seconds after the call began; the time from the signal to its
            KeyboardInterrupt.
One thread: run it with taskset. Takes the module from the Python path, else from
build-rel/python. Not a test: the figures depend on the machine and its load.
"""

import argparse
import os
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

PROBLEM = textwrap.dedent("""
    import numpy as np

    def problem(n, kind):
        rng = np.random.default_rng(1)
        a = np.triu(rng.integers(0, 100, (n, n)), 1)
        b = np.triu(rng.integers(0, 100, (n, n)), 1)
        if kind in ("sparse", "scipy"):
            a[rng.random((n, n)) > 0.05] = 0
        if kind == "scipy":
            import scipy.sparse
            return scipy.sparse.csr_matrix(a + a.T), b + b.T
        return a + a.T, b + b.T
""")

CHILD = PROBLEM + textwrap.dedent("""
    import sys, time
    import tolvane
    a, b = problem(int(sys.argv[1]), sys.argv[2])
    print("ready", flush=True)
    sys.stdin.readline()
    print(time.monotonic(), flush=True)
    try:
        tolvane.quadratic_assignment(a, b, options={"seconds": None, "threads": 1})
        print("returned", flush=True)
    except KeyboardInterrupt:
        print("interrupted", time.monotonic(), flush=True)
""")


def module_path():
    try:
        import tolvane  # noqa: F401
        return None
    except ImportError:
        return str(ROOT / "build-rel" / "python")


def time_limit(n, kind, repeats):
    import tolvane
    namespace = {}
    exec(PROBLEM, namespace)
    a, b = namespace["problem"](n, kind)
    rows = []
    for _ in range(repeats):
        began = time.monotonic()
        result = tolvane.quadratic_assignment(a, b, options={"seconds": 0.01, "threads": 1})
        rows.append(f"{time.monotonic() - began:.3f} s (nit {result.nit}, searched "
                    f"{result.searched})")
    return ", ".join(rows)


def interrupt(n, kind, after, env):
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(n), kind], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True, env=env)
    try:
        assert child.stdout.readline().strip() == "ready"
        child.stdin.write("go\n")
        child.stdin.flush()
        began = float(child.stdout.readline())
        time.sleep(max(0.0, began + after - time.monotonic()))
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        words = child.stdout.readline().split()
        child.wait(timeout=60)
        if not words or words[0] != "interrupted":
            return "did not hear it"
        return f"{float(words[1]) - sent:.3f} s"
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="2000,5000")
    parser.add_argument("--kinds", default="dense,sparse,scipy")
    parser.add_argument("--interrupt-at", default="0.3,3")
    parser.add_argument("--repeats", type=int, default=2)
    args = parser.parse_args(argv)
    path = module_path()
    env = os.environ.copy()
    if path is not None:
        sys.path.insert(0, path)
        env["PYTHONPATH"] = path + os.pathsep + env.get("PYTHONPATH", "")
    print(f"# load before: {os.getloadavg()}")
    for n in map(int, args.sizes.split(",")):
        for kind in args.kinds.split(","):
            print(f"n = {n} {kind}: seconds=0.01 returned after {time_limit(n, kind, args.repeats)}",
                  flush=True)
            for after in map(float, args.interrupt_at.split(",")):
                print(f"n = {n} {kind}: Ctrl+C at {after:g} s heard after "
                      f"{interrupt(n, kind, after, env)}", flush=True)
    print(f"# load after: {os.getloadavg()}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
