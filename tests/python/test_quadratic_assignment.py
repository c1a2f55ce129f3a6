"""quadratic_assignment against brute force, the bound and scipy's FAQ; the options that shape a
run (pins, start, maximize, seed, callback) and the result's form."""

import itertools
import subprocess
import sys
import textwrap
import threading
import time
from pathlib import Path

import numpy as np
import pytest

import tolvane

QAPLIB = Path(__file__).resolve().parent.parent / "data" / "qaplib"


def objective(A, B, placement):
    """sum_ij A[i][j] * B[p[i]][p[j]] in Python ints."""
    p = list(placement)
    n = len(p)
    return sum(int(A[i][j]) * int(B[p[i]][p[j]]) for i in range(n) for j in range(n))


def brute_force(A, B, pins=(), maximize=False):
    """The best objective over every placement that keeps pins."""
    n = len(A)
    perms = np.array([p for p in itertools.permutations(range(n))
                      if all(p[e] == q for e, q in pins)])
    values = (np.asarray(A)[None] * np.asarray(B)[perms[:, :, None], perms[:, None, :]]).sum(
        axis=(1, 2))
    return int(values.max() if maximize else values.min())


def random_problem(rng, n, low=0, high=10, symmetric=False):
    A = rng.integers(low, high, size=(n, n))
    B = rng.integers(low, high, size=(n, n))
    if symmetric:
        A, B = A + A.T, B + B.T
    return A, B


# n, entries, symmetric, maximize, pins: small problems of every kind the proof meets.
BRUTE_CASES = [
    (3, (0, 10), False, False, ()),
    (5, (0, 10), True, False, ()),
    (6, (-5, 6), False, False, ()),
    (7, (0, 100), True, False, ((2, 4),)),
    (8, (0, 10), False, False, ()),
    (8, (0, 10), True, False, ((0, 7), (5, 1))),
    (6, (0, 10), False, True, ()),
    (7, (-9, 10), True, True, ((3, 3),)),
]


@pytest.mark.parametrize("n, entries, symmetric, maximize, pins", BRUTE_CASES)
def test_proof_equals_brute_force(n, entries, symmetric, maximize, pins):
    rng = np.random.default_rng(n * 100 + len(pins) + 7 * maximize)
    A, B = random_problem(rng, n, *entries, symmetric=symmetric)
    options = {"maximize": maximize, "partial_match": np.array(pins).reshape(-1, 2)}
    res = tolvane.quadratic_assignment(A, B, method="proof", options=options)
    assert res.fun == brute_force(A, B, pins, maximize)
    assert res.fun == objective(A, B, res.col_ind)
    assert sorted(res.col_ind) == list(range(n))
    assert all(res.col_ind[e] == p for e, p in pins)
    assert res.proven and res.gap == 0.0
    assert (res.upper_bound if maximize else res.lower_bound) == res.fun


@pytest.mark.parametrize("method", ["search", "proof"])
def test_partial_match_is_kept_and_bounds_hold(method):
    rng = np.random.default_rng(5)
    A, B = random_problem(rng, 12, 0, 50)
    pins = np.array([[0, 11], [4, 0], [9, 5]])
    res = tolvane.quadratic_assignment(A, B, method,
                                       {"partial_match": pins, "seconds": 5, "maxiter": None}
                                       if method == "proof" else {"partial_match": pins,
                                                                  "maxiter": 20000})
    assert [res.col_ind[e] for e, _ in pins] == [p for _, p in pins]
    assert res.fun == objective(A, B, res.col_ind)
    assert isinstance(res.fun, int) and isinstance(res.lower_bound, int)
    assert tolvane.lower_bound(A, B, pins) <= res.fun
    assert res.lower_bound <= res.fun


def test_a_search_with_few_free_elements_is_a_proof():
    # 7 elements, 2 pinned: the search proves the optimum at once, whatever its time limit.
    rng = np.random.default_rng(41)
    A, B = random_problem(rng, 7, 0, 20)
    pins = np.array([[1, 4], [4, 0]])
    res = tolvane.quadratic_assignment(A, B, options={"partial_match": pins, "seconds": 600})
    assert res.proven and res.gap == 0.0
    assert res.fun == brute_force(A, B, pins) == res.lower_bound
    assert [res.col_ind[e] for e, _ in pins] == [p for _, p in pins]
    assert res.nodes > 0 and not res.stopped


@pytest.mark.parametrize("method", ["glb", "eigen", "qpb", "dnn", "best"])
def test_every_bound_method_stays_below_the_proven_optimum(method):
    rng = np.random.default_rng(23)
    for pins in (None, np.array([[2, 5], [6, 0]])):
        A, B = random_problem(rng, 8, 0, 40, symmetric=True)
        proven = tolvane.quadratic_assignment(A, B, "proof", {"partial_match": pins})
        assert proven.proven
        bound = tolvane.lower_bound(A, B, pins, method=method, seconds=0.2)
        assert isinstance(bound, int)
        assert bound <= proven.fun


def test_search_recomputes_and_repeats_with_the_same_seed():
    A, B = tolvane.read_problem(QAPLIB / "had12.dat")
    options = {"maxiter": 30000, "threads": 1, "seed": 3}
    first = tolvane.quadratic_assignment(A, B, options=options)
    second = tolvane.quadratic_assignment(A, B, options=options)
    assert first.fun == objective(A, B, first.col_ind)
    assert list(first.col_ind) == list(second.col_ind) and first.nit == second.nit
    assert first.lower_bound <= first.fun
    assert first.proven == (first.fun == first.lower_bound)


def test_a_search_without_time_says_so_and_returns_its_start():
    A, B = tolvane.read_problem(QAPLIB / "nug12.dat")
    start = np.random.default_rng(2).permutation(12)
    guess = np.column_stack([np.arange(12), start])
    timed = tolvane.quadratic_assignment(A, B, options={"partial_guess": guess,
                                                        "seconds": 1e-9})
    assert not timed.searched and timed.nit == 0
    assert timed.message.startswith("no time to search")
    assert list(timed.col_ind) == list(start)
    searched = tolvane.quadratic_assignment(A, B, options={"maxiter": 50, "threads": 1})
    assert searched.searched and searched.message.startswith("searched: 50 exchanges")
    # Above 300 free elements the bound is the entries' (a zero diagonal and B >= 0: 0), and
    # the message says why.
    rng = np.random.default_rng(3)
    large = rng.integers(0, 5, (301, 301))
    np.fill_diagonal(large, 0)
    big = tolvane.quadratic_assignment(large, large.T.copy(), options={"maxiter": 2})
    assert big.lower_bound == 0 and "entries' bound" in big.message


def test_full_partial_guess_is_the_start():
    A, B = tolvane.read_problem(QAPLIB / "nug12.dat")
    start = np.random.default_rng(1).permutation(12)
    guess = np.column_stack([np.arange(12), start])
    res = tolvane.quadratic_assignment(A, B, options={"partial_guess": guess, "maxiter": 1})
    assert res.fun <= objective(A, B, start)


def test_objective_is_exact_past_double_precision():
    # Entries near 2^27: the largest objective passes 2^53, where a double would round it.
    A = np.array([[0, 2**27 + 1, 3], [5, 0, 2**27 + 7], [11, 13, 0]], dtype=np.int64)
    B = np.array([[0, 2**27 + 3, 1], [2, 0, 2**27 + 9], [4, 6, 0]], dtype=np.int64)
    res = tolvane.quadratic_assignment(A, B, "proof", {"maximize": True})
    assert res.fun == max(objective(A, B, p) for p in itertools.permutations(range(3)))
    assert res.fun == objective(A, B, res.col_ind) and res.fun > 2**53 and res.fun % 2 == 1


@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.int32, np.uint16, bool])
def test_integral_input_of_any_dtype(dtype):
    rng = np.random.default_rng(2)
    A, B = random_problem(rng, 6, 0, 2 if dtype is bool else 20)
    res = tolvane.quadratic_assignment(A.astype(dtype), B.astype(dtype), method="proof")
    assert res.fun == brute_force(A, B)
    assert isinstance(res.fun, float if np.dtype(dtype).kind == "f" else int)


def test_lists_and_the_readme_example():
    res = tolvane.quadratic_assignment(np.eye(3), np.ones((3, 3)))
    assert res.fun == 3.0 and res.proven
    res = tolvane.quadratic_assignment([[0, 1, 2], [1, 0, 3], [2, 3, 0]],
                                       [[0, 5, 1], [5, 0, 2], [1, 2, 0]], "proof")
    assert res.fun == 2 * (3 * 1 + 2 * 2 + 1 * 5)  # the largest connection on the shortest distance


def test_callback_hears_progress_and_stops_the_run():
    A, B = tolvane.read_problem(QAPLIB / "tai12b.dat")
    heard = []

    def listen(progress):
        heard.append(progress)
        return len(heard) == 3

    res = tolvane.quadratic_assignment(A, B, options={"seconds": 60, "callback": listen})
    assert res.stopped and len(heard) == 3
    assert res.fun == objective(A, B, res.col_ind)
    times = [p["seconds"] for p in heard]
    assert all(later - earlier >= 0.1 for earlier, later in zip(times, times[1:]))
    assert heard[-1]["stage"] == "search" and heard[-1]["fun"] >= res.fun
    assert heard[-1]["lower_bound"] == res.lower_bound


def test_callback_error_is_raised():
    A, B = tolvane.read_problem(QAPLIB / "nug12.dat")

    def fail(progress):
        raise RuntimeError("from the callback")

    with pytest.raises(RuntimeError, match="from the callback"):
        tolvane.quadratic_assignment(A, B, "proof", {"seconds": 60, "callback": fail})


def test_result_type_follows_scipy():
    scipy_optimize = pytest.importorskip("scipy.optimize")
    res = tolvane.quadratic_assignment(np.eye(3), np.ones((3, 3)))
    assert isinstance(res, scipy_optimize.OptimizeResult)


def test_result_without_scipy():
    # A child in which scipy cannot be imported gets a dict with the same fields as attributes.
    child = subprocess.run([sys.executable, "-c", textwrap.dedent("""
        import sys
        sys.modules["scipy"] = None
        import numpy as np, tolvane
        res = tolvane.quadratic_assignment(np.eye(3), 2 * np.ones((3, 3), dtype=int), "proof")
        assert type(res).__name__ == "_PlainResult" and isinstance(res, dict)
        assert res.fun == res["fun"] == 6 and res.proven and sorted(res.col_ind) == [0, 1, 2]
        print(sorted(res))
    """)], capture_output=True, text=True)
    assert child.returncode == 0, child.stderr
    assert child.stdout.split() == str(sorted(
        ["col_ind", "fun", "nit", "nodes", "lower_bound", "proven", "gap", "seconds",
         "stopped", "rounding"])).split()


@pytest.mark.parametrize("name", ["chr12a", "had12", "nug12", "tai12b"])
def test_not_worse_than_scipy_faq_from_the_same_start(name):
    scipy_optimize = pytest.importorskip("scipy.optimize")
    A, B = tolvane.read_problem(QAPLIB / f"{name}.dat")
    n = len(A)
    for seed in range(3):
        start = np.random.default_rng(seed).permutation(n)
        faq = scipy_optimize.quadratic_assignment(
            A, B, method="faq", options={"P0": np.eye(n)[start], "rng": seed})
        ours = tolvane.quadratic_assignment(
            A, B, options={"partial_guess": np.column_stack([np.arange(n), start]),
                           "maxiter": 20000, "threads": 1, "seed": seed})
        assert ours.fun <= faq.fun
        assert ours.fun == objective(A, B, ours.col_ind)


def test_other_threads_run_during_a_search():
    # The GIL is released while the search runs: this thread keeps counting meanwhile.
    A, B = tolvane.read_problem(QAPLIB / "tai12b.dat")
    worker = threading.Thread(target=tolvane.quadratic_assignment,
                              args=(A, B, "search", {"seconds": 0.5, "threads": 1}))
    worker.start()
    ticks = 0
    while worker.is_alive():
        ticks += 1
        time.sleep(0.01)
    worker.join()
    assert ticks >= 5
