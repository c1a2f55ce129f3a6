#!/usr/bin/python3
"""All 136 QAPLIB problems (Debian's r-cran-qap, as scripts/bench-qaplib reads them): tolvane's
quadratic_assignment against scipy's FAQ and 2-opt, each restarted from random starts, at equal
wall time, one thread each.

Usage:
  bench/qaplib_vs_scipy.py run SIDE SECONDS OUT.tsv [PROBLEM ...]
  bench/qaplib_vs_scipy.py table SECONDS TOLVANE.tsv FAQ.tsv 2OPT.tsv

SIDE is tolvane, faq or 2opt. `run` writes one line per problem (name, n, objective, wall
seconds, starts) as it goes, so that the sides can run apart on their own cores (taskset), and
scipy's sides, which do not depend on this program, only once. A scipy side starts again until
SECONDS have passed; a start under way then may finish until 3 SECONDS + 10 s, after which the
side ends with the best it has (none when no start has finished: counted as not reached, gap
shown as "-"). `table` prints per problem and for the 103 small (n <= 50, entries <= 65535) and
33 larger problems how many reach the best-known value and the mean gap above it in percent.
Takes the module from the Python path, else from build/python. Not a test: the figures depend on
the machine and its load.
"""

import multiprocessing
import runpy
import sys
import time
import types
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent


def bench_qaplib():
    """scripts/bench-qaplib as a module: its QAPLIB files, best-known values and groups."""
    return types.SimpleNamespace(**runpy.run_path(str(ROOT / "scripts" / "bench-qaplib")))


def problems(names):
    qaplib = bench_qaplib()
    dat, sln = qaplib.package_files()
    for name in sorted(dat):
        if names and name not in names:
            continue
        n, a, b = qaplib.read_problem(dat[name])
        small = qaplib.is_small(n, a, b)
        yield (name, np.array(a, dtype=np.int64).reshape(n, n),
               np.array(b, dtype=np.int64).reshape(n, n), small,
               qaplib.best_known_objective(name, sln))


def scipy_starts(method, A, B, seconds, results):
    """scipy's method from random starts until seconds have passed, each result on the queue."""
    from scipy.optimize import quadratic_assignment
    begin = time.monotonic()
    start = 0
    while start == 0 or time.monotonic() - begin < seconds:
        options = {"rng": start}
        if method == "faq":
            options["P0"] = "randomized"
        result = quadratic_assignment(A, B, method=method, options=options)
        results.put(int(round(result.fun)))
        start += 1
    results.put(None)


def run_scipy(method, A, B, seconds):
    results = multiprocessing.Queue()
    worker = multiprocessing.Process(target=scipy_starts, args=(method, A, B, seconds, results))
    begin = time.monotonic()
    worker.start()
    best, starts = None, 0
    deadline = begin + 3 * seconds + 10
    while True:
        try:
            value = results.get(timeout=max(0.01, deadline - time.monotonic()))
        except Exception:  # the queue's Empty: the start under way ran past the deadline
            break
        if value is None:
            break
        best = value if best is None else min(best, value)
        starts += 1
    spent = time.monotonic() - begin
    worker.kill()
    worker.join()
    return best, spent, starts


def run_tolvane(A, B, seconds):
    try:
        import tolvane
    except ImportError:
        sys.path.insert(0, str(ROOT / "build" / "python"))
        import tolvane
    begin = time.monotonic()
    result = tolvane.quadratic_assignment(A, B, options={"seconds": seconds, "threads": 1})
    return int(result.fun), time.monotonic() - begin, 1


def run(side, seconds, out, names):
    with open(out, "w") as file:
        for name, A, B, _, _ in problems(names):
            if side == "tolvane":
                best, spent, starts = run_tolvane(A, B, seconds)
            else:
                best, spent, starts = run_scipy(side, A, B, seconds)
            file.write(f"{name}\t{len(A)}\t{'' if best is None else best}\t{spent:.3f}\t"
                       f"{starts}\n")
            file.flush()
            print(name, best, f"{spent:.2f}", starts, flush=True)


def read_side(path):
    rows = {}
    for line in Path(path).read_text().splitlines():
        name, _, best, spent, starts = line.split("\t")
        rows[name] = (int(best) if best else None, float(spent), int(starts))
    return rows


def gap(found, best):
    if found is None:
        return None
    return (found - best) / best * 100 if best > 0 else (0.0 if found == best else float("inf"))


def table(seconds, paths):
    sides = [read_side(path) for path in paths]
    labels = ["tolvane", "FAQ", "2-opt"]
    groups = {True: [[] for _ in sides], False: [[] for _ in sides]}
    print(f"# QAPLIB at {seconds} s, one thread each; gap % above the best-known value; "
          f"wall seconds")
    print(f"{'problem':<9}{'n':>4}{'best-known':>12}" +
          "".join(f"{label:>12}{'gap %':>8}{'s':>7}" for label in labels))
    for name, A, _, small, best in problems([]):
        if not all(name in side for side in sides):
            continue
        line = f"{name:<9}{len(A):>4}{best:>12}"
        for k, side in enumerate(sides):
            found, spent, _ = side[name]
            value = gap(found, best)
            groups[small][k].append(value)
            line += (f"{'-' if found is None else found:>12}"
                     f"{'-' if value is None else f'{value:.2f}':>8}{spent:>7.1f}")
        print(line)
    for small, label in ((True, "small (n <= 50, entries <= 65535)"), (False, "larger")):
        for k, gaps in enumerate(groups[small]):
            if not gaps:
                continue
            reached = sum(1 for value in gaps if value is not None and value <= 0)
            known = [value for value in gaps if value is not None]
            mean = sum(known) / len(known) if known else float("nan")
            missing = len(gaps) - len(known)
            print(f"# {label}, {labels[k]}: best-known on {reached} of {len(gaps)}; mean gap "
                  f"{mean:.2f} %" + (f" ({missing} without a result in time)" if missing else ""))


def main(argv):
    if len(argv) >= 4 and argv[0] == "run" and argv[1] in ("tolvane", "faq", "2opt"):
        run(argv[1], float(argv[2]), argv[3], set(argv[4:]))
        return 0
    if len(argv) == 5 and argv[0] == "table":
        table(float(argv[1]), argv[2:])
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
