#!/usr/bin/env python3
"""tolvane.quadratic_assignment against scipy's FAQ at equal time on the 103 QAPLIB problems with
n <= 50 and entries <= 65535 (Debian's r-cran-qap, as scripts/bench-qaplib reads them).

Usage: bench/python_vs_scipy.py [SECONDS] [--threads T] [--start order|faq] [PROBLEM ...]

Per problem, tolvane's search runs SECONDS (default 1) with T threads (default 1, as scipy
computes on one core) from the start --start names (order, the default: the ordering rule;
faq: the Frank-Wolfe descent on the relaxation); then scipy's FAQ restarts from random starts
(P0 "randomized", seeds 0, 1, ...) until it has used the same wall time, keeping its best. Prints one line per problem
and, for each, how many reach the best-known value and the mean gap above it in percent. Takes
the module from the Python path, else from build/python. Not a test: the figures depend on the
machine and its load.
"""

import runpy
import sys
import time
import types
from pathlib import Path

import numpy as np
from scipy.optimize import quadratic_assignment as scipy_qap

ROOT = Path(__file__).resolve().parent.parent
try:
    import tolvane
except ImportError:
    sys.path.insert(0, str(ROOT / "build" / "python"))
    import tolvane


def bench_qaplib():
    """scripts/bench-qaplib as a module: its QAPLIB files, best-known values and groups."""
    return types.SimpleNamespace(**runpy.run_path(str(ROOT / "scripts" / "bench-qaplib")))


def gap(found, best):
    return (found - best) / best * 100 if best > 0 else (0.0 if found == best else float("inf"))


def scipy_for(A, B, seconds):
    """FAQ from random starts until seconds have passed: the best objective and the starts."""
    best, starts = None, 0
    begin = time.monotonic()
    while starts == 0 or time.monotonic() - begin < seconds:
        result = scipy_qap(A, B, method="faq", options={"P0": "randomized", "rng": starts})
        best = result.fun if best is None else min(best, result.fun)
        starts += 1
    return int(round(best)), starts


def summary(label, gaps):
    at_best = sum(1 for value in gaps if value <= 0)
    print(f"# {label}: at best-known {at_best} of {len(gaps)}; mean gap "
          f"{sum(gaps) / len(gaps):.2f} %")


def main(argv):
    if argv and argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    args = list(argv)
    seconds, threads, start, names = 1.0, 1, "order", []
    if args and args[0].replace(".", "", 1).isdigit():
        seconds = float(args.pop(0))
    while args:
        arg = args.pop(0)
        if arg == "--threads" and args:
            threads = int(args.pop(0))
        elif arg == "--start" and args:
            start = args.pop(0)
        elif arg.startswith("-"):
            print(f"python_vs_scipy: unknown option {arg}", file=sys.stderr)
            return 2
        else:
            names.append(arg)

    qaplib = bench_qaplib()
    dat, sln = qaplib.package_files()
    problems = []
    for name in sorted(dat):
        n, a, b = qaplib.read_problem(dat[name])
        if qaplib.is_small(n, a, b) and (not names or name in names):
            problems.append((name, np.array(a).reshape(n, n), np.array(b).reshape(n, n)))

    print(f"# {len(problems)} problems, {seconds} s each, tolvane {tolvane.__version__} with "
          f"{threads} thread(s) from the start {start}, scipy FAQ restarts for the same wall time")
    print(f"{'problem':<9}{'n':>4}{'best-known':>12}{'tolvane':>12}{'gap %':>8}{'scipy':>12}"
          f"{'gap %':>8}{'starts':>8}")
    ours_gaps, scipy_gaps = [], []
    for name, A, B in problems:
        best = qaplib.best_known_objective(name, sln)
        begin = time.monotonic()
        ours = tolvane.quadratic_assignment(A, B, options={"seconds": seconds,
                                                           "threads": threads, "start": start})
        spent = time.monotonic() - begin
        theirs, starts = scipy_for(A, B, spent)
        ours_gaps.append(gap(ours.fun, best))
        scipy_gaps.append(gap(theirs, best))
        print(f"{name:<9}{len(A):>4}{best:>12}{ours.fun:>12}{ours_gaps[-1]:>8.2f}{theirs:>12}"
              f"{scipy_gaps[-1]:>8.2f}{starts:>8}", flush=True)
    summary("tolvane", ours_gaps)
    summary("scipy FAQ", scipy_gaps)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
