"""scipy's calls as they are: its method names, P0, index arrays of any dtype, truthy
maximize, n < 3, unknown options; floating-point and sparse matrices; the thread count from
the environment."""

import itertools
import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pytest

import tolvane

scipy_sparse = pytest.importorskip("scipy.sparse")


def objective(A, B, placement):
    A, B, p = np.asarray(A), np.asarray(B), np.asarray(placement)
    return (A * B[np.ix_(p, p)]).sum()


def brute_force(A, B, pins=(), maximize=False):
    """The best objective over the placements that keep pins, trying the free ones only."""
    n = len(A)
    fixed = dict(pins)
    free = [e for e in range(n) if e not in fixed]
    open_positions = [q for q in range(n) if q not in fixed.values()]
    values = []
    for order in itertools.permutations(open_positions):
        p = [0] * n
        for e, q in [*fixed.items(), *zip(free, order)]:
            p[e] = q
        values.append(objective(A, B, p))
    return max(values) if maximize else min(values)


RNG = np.random.default_rng(11)
A6, B6 = RNG.integers(0, 20, (6, 6)), RNG.integers(0, 20, (6, 6))


# n, pins, maximize: n < 3 is answered at once, honouring the pins.
@pytest.mark.parametrize("n, pins, maximize", [
    (0, [], False), (1, [], True), (2, [], False), (2, [], True), (2, [[1, 1]], False),
])
def test_fewer_than_three_elements(n, pins, maximize):
    A, B = A6[:n, :n] + np.eye(n, dtype=int), B6[:n, :n]
    res = tolvane.quadratic_assignment(A, B, "faq", {"partial_match": np.array(pins).reshape(-1, 2),
                                                    "maximize": maximize})
    assert res.fun == brute_force(A, B, pins, maximize) if n else res.fun == 0
    assert sorted(res.col_ind) == list(range(n)) and res.nit == 0 and res.proven
    assert all(res.col_ind[e] == q for e, q in pins)
    assert (res.upper_bound if maximize else res.lower_bound) == res.fun


# n, pinned elements: few free elements are proven by the exact method, whatever the method.
@pytest.mark.parametrize("n, pinned", [(4, 0), (7, 0), (12, 5), (12, 12)])
@pytest.mark.parametrize("method", ["search", "faq", "2opt"])
def test_few_free_elements_are_proven(n, pinned, method):
    rng = np.random.default_rng(n + pinned)
    A, B = rng.integers(0, 30, (n, n)), rng.integers(0, 30, (n, n))
    pins = np.column_stack([np.arange(pinned), rng.permutation(n)[:pinned]])
    res = tolvane.quadratic_assignment(A, B, method, {"partial_match": pins, "seconds": 60})
    assert res.proven and res.nit == 0 and res.lower_bound == res.fun
    assert res.fun == brute_force(A, B, pins.tolist())


@pytest.mark.parametrize("method", ["faq", "2opt"])
def test_scipy_names_repeat_and_keep_their_budget(method):
    A, B = RNG.integers(0, 50, (15, 15)), RNG.integers(0, 50, (15, 15))
    first = tolvane.quadratic_assignment(A, B, method)
    second = tolvane.quadratic_assignment(A, B, method)
    assert list(first.col_ind) == list(second.col_ind) and first.nit == second.nit
    assert first.fun == objective(A, B, first.col_ind)
    assert tolvane.quadratic_assignment(A, B, method, {"maxiter": 7}).nit == 7


@pytest.mark.parametrize("maximize", [1, "yes", np.True_, [0]])
def test_any_truthy_maximize(maximize):
    res = tolvane.quadratic_assignment(A6, B6, "proof", {"maximize": maximize})
    assert res.fun == brute_force(A6, B6, maximize=True) and "upper_bound" in res


@pytest.mark.parametrize("dtype", [np.uint8, np.int32, np.float32, np.float64, object])
def test_index_arrays_of_any_integer_valued_dtype(dtype):
    pins = np.array([[0, 5], [3, 1]])
    res = tolvane.quadratic_assignment(A6, B6, "proof", {"partial_match": pins.astype(dtype),
                                                        "partial_guess": pins.astype(dtype)})
    assert [res.col_ind[0], res.col_ind[3]] == [5, 1]
    assert res.fun == brute_force(A6, B6, pins)


def test_unknown_options_warn_and_the_call_runs():
    with pytest.warns(tolvane.OptimizeWarning, match="Unknown solver options: ekki-ekki"):
        res = tolvane.quadratic_assignment(A6, B6, "proof", {"ekki-ekki": True})
    assert res.fun == brute_force(A6, B6)
    with warnings.catch_warnings(record=True) as heard:   # once, padded or not
        warnings.simplefilter("always")
        tolvane.quadratic_assignment(A6[:4, :4], B6, "proof", {"ni": 1, "padding": "naive"})
    assert [str(w.message).split(" (")[0] for w in heard] == ["Unknown solver options: ni"]
    assert issubclass(tolvane.OptimizeWarning, Warning)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        tolvane.quadratic_assignment(A6, B6, "faq", {"shuffle_input": True, "tol": 0.1,
                                                     "P0": "barycenter", "maxiter": 5})


def test_p0_is_the_start():
    # The same start gives the same search on one thread, however it is written.
    n = 12
    A, B = RNG.integers(0, 30, (n, n)), RNG.integers(0, 30, (n, n))
    start = RNG.permutation(n)
    permutation = np.eye(n)[start]
    blended = 0.6 * permutation + 0.4 / n   # doubly stochastic, rounds to the permutation
    options = {"maxiter": 300, "threads": 1}

    def run(**start_options):
        res = tolvane.quadratic_assignment(A, B, "faq", {**options, **start_options})
        return list(res.col_ind), res.fun

    guessed = run(partial_guess=np.column_stack([np.arange(n), start]))
    assert run(P0=permutation) == guessed
    assert run(P0=blended) == guessed
    # With pins, P0 ranges over the free elements and positions in increasing order.
    pins = np.array([[0, start[0]], [5, start[5]]])
    free = [e for e in range(n) if e not in (0, 5)]
    free_positions = sorted(set(range(n)) - {start[0], start[5]})
    sub = np.eye(n - 2)[[free_positions.index(start[e]) for e in free]]
    assert run(P0=sub, partial_match=pins) == run(partial_match=pins, partial_guess=np.column_stack(
        [np.arange(n), start]))
    assert run(P0="randomized", rng=9) == run(P0="randomized", rng=9)


def test_decimal_weights_are_exact():
    A, B = A6 / 10, B6 * 0.25
    res = tolvane.quadratic_assignment(A, B, "proof")
    assert res.proven and res.rounding == 0.0
    assert isinstance(res.fun, float)
    assert res.fun == pytest.approx(brute_force(A6, B6) / 40, rel=1e-12)
    assert res.fun == objective(A, B, res.col_ind)


@pytest.mark.parametrize("maximize", [False, True])
def test_a_proven_decimal_optimum_is_its_own_bound(maximize):
    # The bound is divided back in floating point, fun summed over the binary values: a proof
    # states them equal, never a bound past fun by an ulp.
    rng = np.random.default_rng(11)
    for _ in range(40):
        A = rng.integers(0, 1000, (5, 5)) / 100
        B = rng.integers(0, 1000, (5, 5)) / 1000
        res = tolvane.quadratic_assignment(A, B, "proof", {"maximize": maximize})
        assert res.proven and res.rounding == 0.0
        if maximize:
            assert res.upper_bound == res.fun
        else:
            assert res.lower_bound == res.fun


@pytest.mark.parametrize("zeros_first", [False, True])
def test_a_matrix_of_zeros_beside_inexact_weights(zeros_first):
    A, B = np.zeros((3, 3)), np.full((3, 3), 1e-5 / 3)
    if zeros_first:
        A, B = B, A
    res = tolvane.quadratic_assignment(A, B, "proof")
    assert res.fun == 0.0 and res.rounding == 0.0


@pytest.mark.parametrize("maximize", [False, True])
def test_real_weights_within_the_stated_rounding(maximize):
    rng = np.random.default_rng(5)
    A, B = rng.random((7, 7)), rng.standard_normal((7, 7)) * 1e6
    res = tolvane.quadratic_assignment(A, B, "proof", {"maximize": maximize})
    best = brute_force(A, B, maximize=maximize)
    assert 0 < res.rounding < 1e-6 * abs(best) and not res.proven
    sign = -1 if maximize else 1
    assert sign * (res.fun - best) <= 2 * res.rounding
    assert sign * (res.upper_bound if maximize else res.lower_bound) <= sign * best
    assert res.fun == objective(A, B, res.col_ind)
    assert tolvane.lower_bound(sign * A, B) <= sign * best


def test_huge_whole_floats_are_scaled_down():
    A = np.full((4, 4), 1e19) - np.diag(np.arange(4) * 1e18)
    res = tolvane.quadratic_assignment(A, np.arange(16.0).reshape(4, 4), "proof")
    assert res.fun == pytest.approx(brute_force(A, np.arange(16.0).reshape(4, 4)), rel=1e-12)


@pytest.mark.parametrize("form", ["csr", "csc", "coo"])
def test_sparse_matrices(form):
    sparse = getattr(scipy_sparse, f"{form}_matrix")
    res = tolvane.quadratic_assignment(sparse(A6), sparse(B6 / 4), "proof")
    assert res.fun == brute_force(A6, B6 / 4)


def sparse_pair(n, seed, floating):
    """A (40 % of its entries kept) and B (dense) of a random problem."""
    rng = np.random.default_rng(seed)
    A = rng.integers(-9, 20, (n, n)) * (rng.random((n, n)) < 0.4)
    B = rng.integers(0, 30, (n, n))
    return (A / 8, B / 4) if floating else (A, B)


# Sparse input is passed to the core as its entries: every call gives what the dense matrices
# give, whichever of the two is sparse, with duplicate COO entries summed and stored zeros.
@pytest.mark.parametrize("which", ["A", "B", "both"])
@pytest.mark.parametrize("floating", [False, True])
@pytest.mark.parametrize("maximize", [False, True])
def test_sparse_input_gives_what_dense_input_gives(which, floating, maximize):
    A, B = sparse_pair(30, 5, floating)
    rows, cols = np.nonzero(A)
    half = A[rows, cols] / 2 if floating else A[rows, cols] // 2
    # A as a COO matrix whose entries come in two parts, plus a stored zero.
    zero = (0, 1) if A[0, 1] == 0 else (0, 0)
    coo = scipy_sparse.coo_matrix((np.concatenate([half, A[rows, cols] - half, [0]]),
                                   (np.concatenate([rows, rows, [zero[0]]]),
                                    np.concatenate([cols, cols, [zero[1]]]))), shape=A.shape)
    sparse_a = coo if which in ("A", "both") else A
    sparse_b = scipy_sparse.csc_matrix(B) if which in ("B", "both") else B
    options = {"maxiter": 400, "rng": 3, "threads": 1, "maximize": maximize,
               "partial_match": [[2, 7], [11, 0]]}
    dense = tolvane.quadratic_assignment(A, B, options=options)
    sparse = tolvane.quadratic_assignment(sparse_a, sparse_b, options=options)
    assert list(sparse.col_ind) == list(dense.col_ind)
    assert sparse.fun == dense.fun
    assert type(sparse.fun) is type(dense.fun)
    assert sparse.nit == dense.nit == 400
    bound = "upper_bound" if maximize else "lower_bound"
    assert sparse[bound] == dense[bound]
    if not maximize:
        assert tolvane.lower_bound(sparse_a, sparse_b) == tolvane.lower_bound(A, B)


def test_sparse_problem_files(tmp_path):
    A, B = sparse_pair(12, 2, False)
    A = np.abs(A)
    tolvane.write_problem(tmp_path / "p.dat", scipy_sparse.csr_matrix(A), B)
    back_a, back_b = tolvane.read_problem(tmp_path / "p.dat")
    assert (back_a == A).all() and (back_b == B).all()


def test_sparse_past_the_dense_limit_is_refused():
    n = tolvane.MAX_SPARSE_SIZE + 1
    with pytest.raises(ValueError, match=f"sparse {n} x {n} matrix.*up to n = 5000"):
        tolvane.quadratic_assignment(scipy_sparse.csr_matrix((n, n)), scipy_sparse.eye(n))


def threads_heard(environment):
    """The thread count a child's run reports, with environment added."""
    child = subprocess.run([sys.executable, "-c", textwrap.dedent("""
        import numpy as np, tolvane
        heard = []
        A = np.arange(400).reshape(20, 20) % 7
        tolvane.quadratic_assignment(A, A.T, options={"seconds": 0.3,
                                     "callback": lambda p: heard.append(p["threads"])})
        print(heard[-1], tolvane.default_threads())
    """)], capture_output=True, text=True, env=environment)
    assert child.returncode == 0, child.stderr
    return child.stdout.split(), child.stderr


def test_thread_count_follows_omp_num_threads():
    import os
    base = {key: value for key, value in os.environ.items() if key != "OMP_NUM_THREADS"}
    assert threads_heard({**base, "OMP_NUM_THREADS": "1"})[0] == ["1", "1"]
    assert threads_heard({**base, "OMP_NUM_THREADS": "3,2"})[0] == ["3", "3"]
    (heard, default), stderr = threads_heard({**base, "OMP_NUM_THREADS": "many"})
    assert "OMP_NUM_THREADS='many' is not a positive whole number" in stderr
    assert int(heard) == int(default) >= 1


def test_one_thread_repeats_for_a_seed(monkeypatch):
    monkeypatch.setenv("OMP_NUM_THREADS", "1")
    A, B = RNG.integers(0, 100, (25, 25)), RNG.integers(0, 100, (25, 25))
    runs = [tolvane.quadratic_assignment(A, B, options={"seed": 8, "maxiter": 20000})
            for _ in range(2)]
    assert list(runs[0].col_ind) == list(runs[1].col_ind) and runs[0].nit == runs[1].nit
    other = tolvane.quadratic_assignment(A, B, options={"seed": 9, "maxiter": 20000})
    assert (list(other.col_ind), other.nit) != (list(runs[0].col_ind), runs[0].nit)


class FakeThreadpoolctl:
    """threadpoolctl as the caller imported it: threadpool_info() lists the native pools."""

    def __init__(self, pools):
        self.pools = pools

    def threadpool_info(self):
        return self.pools


@pytest.mark.parametrize("omp, pools, expected", [
    (None, [{"user_api": "openmp", "num_threads": 2}, {"user_api": "blas", "num_threads": 1}],
     2),
    ("3", [{"user_api": "openmp", "num_threads": 5}], 3),
    ("6", [{"user_api": "openmp", "num_threads": 2}, {"user_api": "openmp", "num_threads": 4}],
     2),
    ("300", [], tolvane._tolvane.MAX_THREADS),
])
def test_thread_count_follows_threadpoolctl_limits(monkeypatch, omp, pools, expected):
    if omp is None:
        monkeypatch.delenv("OMP_NUM_THREADS", raising=False)
    else:
        monkeypatch.setenv("OMP_NUM_THREADS", omp)
    monkeypatch.setitem(sys.modules, "threadpoolctl", FakeThreadpoolctl(pools))
    assert tolvane.default_threads() == expected


def best_injection(A, B, maximize=False):
    """The best sum_ij A[i][j] * B[f(i)][f(j)] over one-to-one f from the smaller matrix's
    elements into the larger's (A smaller) or from B's into A's (B smaller)."""
    A, B = np.asarray(A), np.asarray(B)
    small, large = (A, B) if len(A) <= len(B) else (B, A)
    values = [(small * large[np.ix_(f, f)]).sum()
              for f in itertools.permutations(range(len(large)), len(small))]
    return max(values) if maximize else min(values)


# n_A, n_B, maximize: naive padding finds the best one-to-one match of the smaller matrix.
@pytest.mark.parametrize("n_a, n_b, maximize", [(3, 5, False), (4, 6, True), (6, 4, False)])
def test_naive_padding_of_unequal_sizes(n_a, n_b, maximize):
    rng = np.random.default_rng(n_a * 10 + n_b)
    A, B = rng.integers(0, 9, (n_a, n_a)), rng.integers(0, 9, (n_b, n_b))
    res = tolvane.quadratic_assignment(A, B, "proof", {"padding": "naive", "maximize": maximize})
    assert res.fun == res.padded_fun == best_injection(A, B, maximize) and res.proven
    assert len(res.col_ind) == n_a and (res.col_ind == -1).sum() == max(0, n_a - n_b)
    matched = res.col_ind[res.col_ind >= 0]
    assert len(set(matched)) == len(matched) and all(0 <= q < n_b for q in matched)


def test_adopted_padding_finds_the_hidden_induced_subgraph():
    # H is an induced subgraph of G: adopted padding matches it edge for edge and non-edge for
    # non-edge, where naive padding may put it on a denser part of G.
    rng = np.random.default_rng(1)
    G = np.triu((rng.random((9, 9)) < 0.4).astype(int), 1)
    G = G + G.T
    hidden = rng.choice(9, 6, replace=False)
    H = G[np.ix_(hidden, hidden)]
    res = tolvane.quadratic_assignment(H, G, "proof", {"maximize": True, "padding": "adopted"})
    assert (G[np.ix_(res.col_ind, res.col_ind)] == H).all()
    assert res.fun == H.sum() and res.padded_fun != res.fun
    seeded = tolvane.quadratic_assignment(
        H, G, "faq", {"maximize": True, "padding": "adopted",
                      "partial_match": np.column_stack([[0, 1], hidden[:2]])})
    assert list(seeded.col_ind[:2]) == list(hidden[:2])


@pytest.mark.parametrize("options, message", [
    ({"padding": "zeros"}, 'padding must be "naive" or "adopted"'),
    ({"padding": "naive", "partial_match": [[0, 4]]},
     "element 0 with position 4; A has 5 elements and B 4 positions"),
    ({"padding": "adopted", "partial_guess": [[1, 4]]}, "position 4; A has 5 elements"),
])
def test_padding_refuses(options, message):
    with pytest.raises(ValueError, match=message):
        tolvane.quadratic_assignment(np.ones((5, 5)), np.ones((4, 4)), options=options)
