#!/usr/bin/env python3
"""The search at large n from Python: exchanges a second and peak memory.

Usage: bench/search_scale.py [speed|memory] [--sizes 1000,2000,5000] [--kinds sparse,dense]
                             [--threads 1,2] [--seconds T] [--module PATH]

Problems, maximized as in graph matching: random symmetric matrices with zero diagonals,
entries 1 .. 99; "sparse" keeps 5 % of the entries of A and of B and passes them as
scipy.sparse CSR matrices, "dense" keeps all and passes numpy arrays.
  speed   one thread: quadratic_assignment with maxiter K and 4K exchanges; prints the
          exchanges a second of the 3K between them (the set-up they share cancels out): the
          first descent from the start, where most exchanges give a new best. With --seconds
          T, one call with seconds=T instead, and its exchanges over T (descent, later
          iterations and restarts).
  memory  a child process per size, kind and thread count runs one call with maxiter 50 and
          prints its peak resident memory (ru_maxrss) and that of the inputs alone.
Takes the module from --module, else from the Python path, else from build-rel/python. Run it
with taskset; not a test: the figures depend on the machine and its load.
"""

import argparse
import os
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
        matrices = []
        for _ in range(2):
            if kind == "sparse":
                import scipy.sparse
                upper = scipy.sparse.random(n, n, density=0.025, format="coo", random_state=rng,
                                            data_rvs=lambda k: rng.integers(1, 100, k))
                upper = scipy.sparse.triu(upper, 1)
                matrices.append((upper + upper.T).tocsr().astype(np.int64))
            else:
                upper = np.triu(rng.integers(1, 100, (n, n)), 1)
                matrices.append(upper + upper.T)
        return matrices
""")

CHILD = PROBLEM + textwrap.dedent("""
    import resource, sys
    import tolvane
    a, b = problem(int(sys.argv[1]), sys.argv[2])
    inputs = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    tolvane.quadratic_assignment(a, b, options={"maxiter": 50, "threads": int(sys.argv[3]),
                                                    "maximize": True})
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(inputs // 1024, peak // 1024)
""")


def exchanges_per_second(n, kind):
    import tolvane
    namespace = {}
    exec(PROBLEM, namespace)
    a, b = namespace["problem"](n, kind)
    few = max(50, 400000000 // (n * n))
    seconds = []
    for maxiter in (few, 4 * few):
        began = time.monotonic()
        result = tolvane.quadratic_assignment(a, b, options={"maxiter": maxiter, "threads": 1,
                                                                   "maximize": True})
        seconds.append(time.monotonic() - began)
        assert result.nit == maxiter, (result.nit, maxiter)
    return 3 * few / (seconds[1] - seconds[0]), 3 * few


def exchanges_in_time(n, kind, seconds):
    import tolvane
    namespace = {}
    exec(PROBLEM, namespace)
    a, b = namespace["problem"](n, kind)
    result = tolvane.quadratic_assignment(a, b, options={"seconds": seconds, "threads": 1,
                                                         "maximize": True})
    return result.nit / seconds, result.nit


def peak_memory(n, kind, threads, env):
    out = subprocess.run([sys.executable, "-c", CHILD, str(n), kind, str(threads)], env=env,
                         check=True, capture_output=True, text=True).stdout.split()
    return int(out[0]), int(out[1])


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=("speed", "memory"))
    parser.add_argument("--sizes", default="1000,2000,5000")
    parser.add_argument("--kinds", default="sparse,dense")
    parser.add_argument("--threads", default="1,2")
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--module")
    args = parser.parse_args(argv)
    path = args.module
    if path is None:
        try:
            import tolvane  # noqa: F401
        except ImportError:
            path = str(ROOT / "build-rel" / "python")
    env = os.environ.copy()
    if path is not None:
        sys.path.insert(0, path)
        env["PYTHONPATH"] = path + os.pathsep + env.get("PYTHONPATH", "")
    import tolvane
    print(f"# module {tolvane.__file__}; load before: {os.getloadavg()}")
    for n in map(int, args.sizes.split(",")):
        for kind in args.kinds.split(","):
            if args.what == "speed":
                rate, count = (exchanges_per_second(n, kind) if args.seconds is None else
                               exchanges_in_time(n, kind, args.seconds))
                print(f"n = {n} {kind}: {rate:,.0f} exchanges/s (over {count})", flush=True)
                continue
            for threads in map(int, args.threads.split(",")):
                inputs, peak = peak_memory(n, kind, threads, env)
                print(f"n = {n} {kind}, {threads} thread(s): peak {peak} MB (inputs alone "
                      f"{inputs} MB)", flush=True)
    print(f"# load after: {os.getloadavg()}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
