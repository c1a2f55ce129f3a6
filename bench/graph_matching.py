#!/usr/bin/env python3
"""Graph matching: tolvane.quadratic_assignment against scipy's FAQ at equal wall time.

Usage: bench/graph_matching.py [--sizes 300,1000] [--graphs er,powerlaw] [--noise 0,5,10]
                               [--density 5] [--seed 0] [--no-restarts] [--no-order]
                               [--no-double]

For each graph kind, size n and noise level: a graph G of density --density percent, either
Erdos-Renyi or power-law (Chung-Lu with expected degrees ~ rank^(-1/1.5), exponent 2.5); H is G
with noise percent of its edges moved (as many edges removed as non-edges added, so the
density stays), its nodes shuffled by a hidden permutation. Both methods maximize
trace(G P H^T P^T), the edges kept, from no seeds:

  FAQ        scipy.optimize.quadratic_assignment(method="faq"), once from the barycenter; its
             wall time T sets the others' time
  FAQ x2T    FAQ from the barycenter, then from random starts (P0 "randomized") until 2T
  tv faq T   tolvane's method="faq" (Frank-Wolfe start, then the search) with seconds=T; s is
             the wall time the call took
  tv faq 2T  the same with seconds=2T
  tv ord T   tolvane's search from the ordering rule's start with seconds=T

Each column gives the accuracy (share of nodes on their hidden match, in percent) and the
objective (twice the edges matched, as scipy's fun); "hidden" is the hidden matching's
objective. --no-restarts, --no-order and --no-double leave out FAQ x2T, tv ord T and
tv faq 2T (a dash), for sizes where each run takes minutes. One thread each side: run it with OMP_NUM_THREADS=1 (and taskset). Takes the
module from the Python path, else from build/python. Not a test: the figures depend on the
machine and its load.
"""

import argparse
import sys
import time
from pathlib import Path

import numpy as np
from scipy.optimize import quadratic_assignment as scipy_qap

ROOT = Path(__file__).resolve().parent.parent
try:
    import tolvane
except ImportError:
    sys.path.insert(0, str(ROOT / "build" / "python"))
    import tolvane


def erdos_renyi(n, density, rng):
    upper = np.triu(rng.random((n, n)) < density, 1)
    return (upper | upper.T).astype(np.int64)


def power_law(n, density, rng):
    """Chung-Lu: edge ij with probability min(1, c w_i w_j), w_i = (i + 1)^(-1/1.5), c chosen
    for the expected density."""
    w = (np.arange(n) + 1.0) ** (-1 / 1.5)
    outer = np.outer(w, w)
    np.fill_diagonal(outer, 0)
    low, high = 0.0, density * n * n / outer.sum() * 100
    for _ in range(60):  # the c whose capped probabilities give the density
        c = (low + high) / 2
        if np.minimum(1, c * outer).sum() / (n * (n - 1)) < density:
            low = c
        else:
            high = c
    upper = np.triu(rng.random((n, n)) < np.minimum(1, c * outer), 1)
    return (upper | upper.T).astype(np.int64)


def moved_edges(graph, share, rng):
    """graph with share of its edges removed and as many non-edges added."""
    n = len(graph)
    rows, cols = np.triu_indices(n, 1)
    present = graph[rows, cols] == 1
    edges, gaps = np.flatnonzero(present), np.flatnonzero(~present)
    k = int(round(share * len(edges)))
    values = graph[rows, cols].copy()
    values[rng.choice(edges, k, replace=False)] = 0
    values[rng.choice(gaps, k, replace=False)] = 1
    noisy = np.zeros_like(graph)
    noisy[rows, cols] = values
    return noisy + noisy.T


def objective(g, h, col_ind):
    return int((g * h[np.ix_(col_ind, col_ind)]).sum())


def accuracy(col_ind, hidden):
    return 100.0 * float(np.mean(np.asarray(col_ind) == hidden))


def scipy_restarts(g, h, seconds, first):
    """FAQ from random starts after the barycenter's run (first) until seconds have passed."""
    best, starts = first, 1
    begin = time.monotonic()
    while time.monotonic() - begin < seconds:
        result = scipy_qap(g, h, method="faq", options={"maximize": True, "P0": "randomized",
                                                         "rng": starts})
        if result.fun > best.fun:
            best = result
        starts += 1
    return best, starts


def tolvane_run(g, h, seconds, start):
    began = time.monotonic()
    result = tolvane.quadratic_assignment(g, h, method="faq", options={
        "maximize": True, "seconds": seconds, "threads": 1, "start": start})
    return result, time.monotonic() - began


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="300,1000")
    parser.add_argument("--graphs", default="er,powerlaw")
    parser.add_argument("--noise", default="0,5,10")
    parser.add_argument("--density", type=float, default=5)
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--no-restarts", action="store_true")
    parser.add_argument("--no-order", action="store_true")
    parser.add_argument("--no-double", action="store_true")
    args = parser.parse_args(argv)
    kinds = {"er": erdos_renyi, "powerlaw": power_law}

    print(f"# tolvane {tolvane.__version__}, scipy FAQ, density {args.density} %, seed "
          f"{args.seed}; accuracy % / objective; T = FAQ's time")
    print(f"{'graph':<9}{'n':>5}{'noise':>6}{'hidden':>9}{'T s':>7}{'FAQ':>15}{'FAQ x2T':>17}"
          f"{'tv faq T':>17}{'s':>6}{'tv faq 2T':>17}{'tv ord T':>17}")

    def cell(result, hidden, extra=""):
        return f" {accuracy(result.col_ind, hidden):5.1f}/{int(round(result.fun)):>7}{extra}"

    for kind in args.graphs.split(","):
        for n in map(int, args.sizes.split(",")):
            for noise in map(float, args.noise.split(",")):
                rng = np.random.default_rng([args.seed, n, int(noise * 10)])
                g = kinds[kind](n, args.density / 100, rng)
                hidden = rng.permutation(n)
                inverse = np.argsort(hidden)
                h = moved_edges(g, noise / 100, rng)[np.ix_(inverse, inverse)]
                truth = objective(g, h, hidden)
                gf, hf = g.astype(np.float64), h.astype(np.float64)
                began = time.monotonic()
                faq = scipy_qap(gf, hf, method="faq", options={"maximize": True})
                spent = time.monotonic() - began
                row = f"{kind:<9}{n:>5}{noise:>6g}{truth:>9}{spent:>7.1f}{cell(faq, hidden):>15}"
                if args.no_restarts:
                    row += f"{'-':>17}"
                else:
                    best, starts = scipy_restarts(gf, hf, spent, faq)
                    row += f"{cell(best, hidden, f' {starts:>2}'):>17}"
                ours, took = tolvane_run(g, h, spent, "faq")
                row += f"{cell(ours, hidden):>17}{took:>6.1f}"
                if args.no_double:
                    row += f"{'-':>17}"
                else:
                    ours, _ = tolvane_run(g, h, 2 * spent, "faq")
                    row += f"{cell(ours, hidden):>17}"
                if args.no_order:
                    row += f"{'-':>17}"
                else:
                    ours, _ = tolvane_run(g, h, spent, "order")
                    row += f"{cell(ours, hidden):>17}"
                print(row, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
