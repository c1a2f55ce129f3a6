"""tolvane: the quadratic assignment problem for numpy users.

Place n elements on n positions so that sum_ij A[i][j] * B[p[i]][p[j]] is least (or greatest):
a search that finds good placements fast, a lower bound, and a branch and bound that proves a
placement optimal. quadratic_assignment has the signature and the result of
scipy.optimize.quadratic_assignment; its docstring lists where they differ.

    >>> import numpy as np, tolvane
    >>> A = np.array([[0, 5, 8, 6], [5, 0, 5, 1], [8, 5, 0, 2], [6, 1, 2, 0]])
    >>> B = np.array([[0, 1, 8, 4], [1, 0, 5, 2], [8, 5, 0, 5], [4, 2, 5, 0]])
    >>> res = tolvane.quadratic_assignment(A, B, method="proof")
    >>> res.fun, res.proven
    (176, True)
"""

import itertools
import math
import numbers
import os
import sys
import time
import warnings

import numpy as np

from . import _tolvane

__all__ = ["quadratic_assignment", "lower_bound", "read_problem", "write_problem",
           "default_threads", "OptimizeWarning", "MAX_SPARSE_SIZE"]
__version__ = _tolvane.__version__

class _PlainResult(dict):
    """The result of quadratic_assignment without scipy: a dict whose keys are also
    attributes, as scipy's OptimizeResult."""

    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError as error:
            raise AttributeError(name) from error

    __setattr__ = dict.__setitem__
    __delattr__ = dict.__delitem__

    def __repr__(self):
        width = max(map(len, self), default=0) + 1
        return "\n".join(f"{key.rjust(width)}: {value!r}" for key, value in self.items())

    def __dir__(self):
        return list(self.keys())


def _result(**fields):
    """scipy's OptimizeResult when scipy is importable (imported at the first result, so that
    `import tolvane` stays quick), else _PlainResult."""
    try:
        from scipy.optimize import OptimizeResult
    except ImportError:
        return _PlainResult(fields)
    return OptimizeResult(fields)


_METHODS = ("search", "proof", "faq", "2opt")
# scipy's method names run the search, which reaches better placements than FAQ's descent and
# 2-opt's in the same time. Without seconds or maxiter they spend an exchange budget rather
# than a time limit, so that a call repeats as scipy's do.
_SCIPY_METHODS = ("faq", "2opt")
_OPTION_KEYS = ("maximize", "partial_match", "partial_guess", "rng", "seed", "maxiter",
                "seconds", "threads", "callback", "P0", "shuffle_input", "tol", "padding", "start")
_STARTS = ("order", "faq")
_PADDINGS = ("naive", "adopted")
_INT64_MIN = -(2**63)
_INT64_MAX = 2**63 - 1
# Without a time limit or an iteration budget, the search runs this long.
_DEFAULT_SEARCH_SECONDS = 1.0
# Largest n taken from a scipy.sparse matrix: its non-zero entries are passed to the core, which
# holds its matrices dense (8 n^2 bytes each).
MAX_SPARSE_SIZE = 5000
# The core takes integers whose sums stay below 2^62 (its one range rule); scaled floats aim
# at half of that, so that rounding their entries up cannot pass it.
_CORE_REACH = 2.0**62
_SCALED_REACH = 2.0**61
# Decimal scales tried for floating-point entries: 10 .. 10^9.
_MAX_DECIMAL_DIGITS = 9
# How far the row and column sums of a doubly stochastic P0 may miss 1.
_P0_TOLERANCE = 1e-3
# scipy's FAQ's tol: its Frank-Wolfe steps end once a step moves P by less (Frobenius norm over
# the square root of the free elements).
_FAQ_TOLERANCE = 0.03


def _scipy_budget(n):
    """Exchanges the search makes under scipy's method names when neither maxiter nor seconds
    is given: enough for the search to beat FAQ on QAPLIB's small problems in FAQ's time, and
    at most 7000, as an exchange costs O(n^2) (docs/python.md gives the measurement)."""
    return min(2000 + 50 * n, 7000)


try:
    from scipy.optimize import OptimizeWarning
except ImportError:  # scipy's class when scipy is there, so that its filters apply
    class OptimizeWarning(UserWarning):
        """An option quadratic_assignment does not know (it is ignored)."""


def _integral_entry(value, name):
    """One entry of an object array as a Python int or float."""
    if isinstance(value, (bool, np.bool_, numbers.Integral)):
        return int(value)
    if isinstance(value, numbers.Real):
        value = float(value)
        if not math.isfinite(value):
            raise ValueError(f"{name} holds NaN or infinite entries")
        return value
    raise TypeError(f"{name} must hold real numbers, not {type(value).__name__}")


class _Sparse:
    """A scipy.sparse matrix as its non-zero entries (duplicates summed, zeros dropped): what
    the core fills its dense matrices from, so that no dense copy is made here. Has what the
    checks and the scaling read of a matrix: ndim, shape, size, dtype and the entries."""

    ndim = 2

    def __init__(self, shape, row, col, data):
        self.shape = tuple(shape)
        self.row, self.col, self.data = row, col, data

    @classmethod
    def of(cls, value):
        coo = value.tocoo(copy=True)
        coo.sum_duplicates()
        kept = coo.data != 0
        return cls(coo.shape, coo.row[kept].astype(np.int64), coo.col[kept].astype(np.int64),
                   coo.data[kept])

    @property
    def size(self):
        return self.shape[0] * self.shape[1]

    @property
    def dtype(self):
        return self.data.dtype

    def __len__(self):
        return self.shape[0]

    def with_data(self, data):
        return _Sparse(self.shape, self.row, self.col, data)

    def astype(self, dtype):
        return self.with_data(self.data.astype(dtype))

    def toarray(self):
        dense = np.zeros(self.shape, dtype=self.data.dtype)
        dense[self.row, self.col] = self.data
        return dense

    def entries(self, rows, cols):
        """The entries at (rows[k], cols[k])."""
        import scipy.sparse
        matrix = scipy.sparse.csr_matrix((self.data, (self.row, self.col)), shape=self.shape)
        return np.asarray(matrix[rows, cols]).ravel()


def _values(x):
    """The entries that may be non-zero, as a numpy array."""
    return x.data if isinstance(x, _Sparse) else x


def _abs_figures(x):
    """Sum, largest entry and largest row or column sum of |x| (0 for an empty matrix)."""
    absolute = np.abs(_values(x)).astype(np.float64, copy=False)
    if absolute.size == 0:
        return 0.0, 0.0, 0.0
    if isinstance(x, _Sparse):
        n = x.shape[0]
        line = max(np.bincount(x.row, absolute, n).max(), np.bincount(x.col, absolute, n).max())
    else:
        line = max(absolute.sum(axis=0).max(), absolute.sum(axis=1).max())
    return float(absolute.sum()), float(absolute.max()), float(line)


def _as_array(x):
    return x.toarray() if isinstance(x, _Sparse) else x


def _for_core(x):
    """A matrix as the compiled module takes it: a dense array or (n, rows, columns, values)."""
    if isinstance(x, _Sparse):
        return (x.shape[0], x.row, x.col, np.ascontiguousarray(x.data, dtype=np.int64))
    return x


def _dense(value, name):
    """value as a numpy array; a scipy.sparse matrix (n at most MAX_SPARSE_SIZE) as its
    non-zero entries (_Sparse), or dense when n < 3 (answered by trying every placement)."""
    sparse = sys.modules.get("scipy.sparse")
    if sparse is not None and sparse.issparse(value):
        if len(value.shape) == 2 and max(value.shape) > MAX_SPARSE_SIZE:
            raise ValueError(f"`{name}` is a sparse {value.shape[0]} x {value.shape[1]} matrix; "
                             f"sparse input is taken up to n = {MAX_SPARSE_SIZE} (the core "
                             "holds its matrices dense)")
        if len(value.shape) == 2 and max(value.shape) < 3:
            return value.toarray()
        return _Sparse.of(value)
    try:
        return np.asarray(value)
    except ValueError as error:  # ragged nested lists
        raise ValueError(f"`{name}` must be a 2-D array: {error}") from None


def _matrix(array, name):
    """A square array as a C-contiguous int64 array, or float64 for floating-point entries
    (a _Sparse one with its entries so). Refuses NaN, infinities, entries past 64 bits and what
    is not a real number."""
    if isinstance(array, _Sparse):
        data, floating = _matrix(array.data, name)
        return array.with_data(data), floating
    kind = array.dtype.kind
    if kind == "O":
        entries = [_integral_entry(entry, name) for entry in array.ravel()]
        if any(isinstance(entry, float) for entry in entries):
            return np.array(entries, dtype=np.float64).reshape(array.shape), True
        if any(entry < _INT64_MIN or entry > _INT64_MAX for entry in entries):
            raise ValueError(f"{name} holds entries outside the 64-bit integer range")
        return np.array(entries, dtype=np.int64).reshape(array.shape), False
    if kind == "f":
        if not np.isfinite(array).all():
            raise ValueError(f"{name} holds NaN or infinite entries")
        return np.ascontiguousarray(array, dtype=np.float64), True
    if kind == "u":
        if array.size and int(array.max()) > _INT64_MAX:
            raise ValueError(f"{name} holds entries outside the 64-bit integer range")
    elif kind not in "bi":
        raise TypeError(f"{name} must hold real numbers, not {array.dtype}")
    return np.ascontiguousarray(array, dtype=np.int64), False


def _two_square(A, B):
    """A and B as arrays, each checked to be square in scipy's words (sizes may differ)."""
    a, b = _dense(A, "A"), _dense(B, "B")
    if a.ndim != 2 or b.ndim != 2:
        raise ValueError(f"`A` and `B` must have exactly two dimensions, not shapes {a.shape} "
                         f"and {b.shape}")
    for array, name in ((a, "A"), (b, "B")):
        if array.shape[0] != array.shape[1]:
            raise ValueError(f"`{name}` must be square, not of shape {array.shape}")
    return a, b


def _square(A, B):
    """A and B as arrays, checked for shape in scipy's words."""
    a, b = _two_square(A, B)
    if a.shape != b.shape:
        raise ValueError(f"`A` and `B` matrices must be of equal size, not {a.shape} and "
                         f"{b.shape}")
    return a, b


def _reach(a, b):
    """The core's range rule (problem/qap_work_form.h) in floating point for |a| and |b|."""
    n = a.shape[0]
    if n == 0:
        return 0.0
    total, largest, line = _abs_figures(a)
    return float(2 * _abs_figures(b)[1] *
                 (2 * total + 8 * line + 16 * largest + 8 * (n + 1) * line))


def _exact_scale(x):
    """The least scale s (1, a power of ten up to 10^9 or a power of two) for which every
    entry times s is a whole number, read as the decimals they print as; None if none is
    below 2^64."""
    if (x == np.trunc(x)).all():
        return 1.0
    candidates = []
    for digits in range(1, _MAX_DECIMAL_DIGITS + 1):
        scale = 10.0**digits
        if (np.rint(x * scale) / scale == x).all():
            candidates.append(scale)
            break
    # Binary places of each entry: 52 - exponent of its lowest set bit of the significand.
    significand, exponent = np.frexp(x[x != 0])
    bits = (significand * 2.0**53).astype(np.int64)
    lowest = np.log2((bits & -bits).astype(np.float64)).astype(np.int64)
    places = int((53 - exponent - lowest).max())
    if places < 64:
        candidates.append(2.0**places)
    return min(candidates) if candidates else None


def _power_of_two_below(value):
    """The largest power of two at most value (> 0)."""
    mantissa, exponent = math.frexp(value)
    return math.ldexp(1.0, exponent - 1)


class _Scaling:
    """How floating-point entries become the core's integers: A times scale_a and B times
    scale_b, rounded. exact when nothing was rounded away (entries read as the decimals they
    print as); else loss bounds |objective of the rounded problem / scale - objective| for
    every placement."""

    def __init__(self, a, b):
        self.floating = a.dtype.kind == "f" or b.dtype.kind == "f"
        self.scale_a = self.scale_b = 1.0
        self.loss = 0.0
        if not self.floating:
            self.a, self.b = a, b
            return
        a, b = a.astype(np.float64), b.astype(np.float64)
        exact_a, exact_b = _exact_scale(_values(a)), _exact_scale(_values(b))
        reach = _reach(a, b)
        if reach == 0:
            # A or B all zeros: every objective is 0, whatever the scale.
            self.scale_a, self.scale_b = exact_a or 1.0, exact_b or 1.0
        elif exact_a is not None and exact_b is not None and \
                reach * exact_a * exact_b < _SCALED_REACH:
            self.scale_a, self.scale_b = exact_a, exact_b
        else:
            # As many binary digits for each matrix's largest entry, as the sums allow.
            budget = _SCALED_REACH / reach
            max_a, max_b = _abs_figures(a)[1], _abs_figures(b)[1]
            self.scale_a = _power_of_two_below(math.sqrt(budget * max_b / max_a))
            if exact_a is not None and exact_a <= self.scale_a:
                self.scale_a = exact_a
            self.scale_b = _power_of_two_below(budget / self.scale_a)
            if exact_b is not None and exact_b <= self.scale_b:
                self.scale_b = exact_b
                self.scale_a = _power_of_two_below(budget / exact_b)
                if exact_a is not None and exact_a <= self.scale_a:
                    self.scale_a = exact_a
        self.a = self._rounded(a, self.scale_a, "A")
        self.b = self._rounded(b, self.scale_b, "B")
        error_a = self._error(a, self.a, self.scale_a, exact_a)
        error_b = self._error(b, self.b, self.scale_b, exact_b)
        n = a.shape[0]
        self.loss = float(error_b * _abs_figures(a)[0] + error_a * _abs_figures(b)[0] +
                          n * n * error_a * error_b)

    @staticmethod
    def _rounded(x, scale, name):
        if isinstance(x, _Sparse):
            return x.with_data(_Scaling._rounded(x.data, scale, name))
        scaled = np.rint(x * scale)
        if scaled.size and np.abs(scaled).max() >= 2.0**63:
            raise ValueError(f"{name} holds entries outside the 64-bit integer range")
        return scaled.astype(np.int64)

    @staticmethod
    def _error(x, rounded, scale, exact):
        """Largest |entry - rounded entry / scale|; 0 where the scale is exact."""
        if exact is not None and exact == scale:
            return 0.0
        x, rounded = _values(x), _values(rounded)
        return float(np.abs(x - rounded / scale).max()) if x.size else 0.0

    @property
    def scale(self):
        return self.scale_a * self.scale_b

    def value(self, objective):
        """An objective of the core in the caller's units."""
        return objective / self.scale if self.floating else objective

    def bound(self, objective):
        """A lower bound of the core in the caller's units, lowered by the loss."""
        return objective / self.scale - self.loss if self.floating else objective


def _problem(A, B):
    """A and B as int64 or float64 arrays, and their scaling to the core's integers."""
    a, b = _square(A, B)
    a, _ = _matrix(a, "A")
    b, _ = _matrix(b, "B")
    return a, b, _Scaling(a, b)


def _indices(array, name):
    """An index array of any integer-valued dtype as int64; floats must be whole numbers."""
    kind = array.dtype.kind
    if kind in "iu":
        return array.astype(np.int64)
    if kind in "fO":
        try:
            values = array.astype(np.float64)
        except (TypeError, ValueError):
            raise TypeError(f"`{name}` must hold integers, not {array.dtype}") from None
        if not (np.isfinite(values) & (values == np.trunc(values))).all():
            raise ValueError(f"`{name}` must hold whole numbers (indices counted from 0)")
        return values.astype(np.int64)
    raise TypeError(f"`{name}` must hold integers, not {array.dtype}")


def _pairs(value, name, n):
    """Rows [element, position] counted from 0, checked in scipy's order and words: two
    dimensions, two columns, at most n rows, indices 0 .. n - 1, no element and no position
    twice."""
    if value is None:
        return []
    array = np.asarray(value)
    if array.size == 0 and array.ndim <= 2:
        return []
    if array.ndim != 2:
        raise ValueError(f"`{name}` must have exactly two dimensions, rows [element, "
                         f"position], not shape {array.shape}")
    if array.shape[1] != 2:
        raise ValueError(f"`{name}` must have two columns, rows [element, position], not "
                         f"shape {array.shape}")
    if array.shape[0] > n:
        what = "seeds" if name == "partial_match" else "entries"
        raise ValueError(f"`{name}` can have only as many {what} as there are nodes ({n}), "
                         f"not {array.shape[0]}")
    array = _indices(array, name)
    if (array < 0).any():
        raise ValueError(f"`{name}` must contain only positive indices or 0, not "
                         f"{int(array.min())}")
    pairs = [(int(element), int(position)) for element, position in array]
    for element, position in pairs:
        if element >= n or position >= n:
            raise ValueError(f"`{name}` entries must be less than number of nodes {n}: "
                             f"element {element} with position {position}")
    for column, what in ((0, "element"), (1, "position")):
        seen = set()
        for pair in pairs:
            if pair[column] in seen:
                raise ValueError(f"`{name}` column entries must be unique: {what} "
                                 f"{pair[column]} twice")
            seen.add(pair[column])
    return pairs


def _check_guess(guess, fixed):
    position_of = dict(fixed)
    element_on = {position: element for element, position in fixed}
    for element, position in guess:
        if element in position_of and position_of[element] != position:
            raise ValueError(f"partial_guess puts element {element} on position {position}, "
                             f"partial_match on position {position_of[element]}")
        if position in element_on and element_on[position] != element:
            raise ValueError(f"partial_guess puts element {element} on position {position}, "
                             f"which partial_match gives element {element_on[position]}")


def _start_of_p0(p0, n, fixed, seed):
    """FAQ's P0 as the start: rows [element, position] for every element (empty for
    "barycenter", the ordering rule's start). A matrix ranges over the free elements (rows)
    and free positions (columns) in increasing order; one that is doubly stochastic but not a
    permutation is rounded to the permutation of largest weight."""
    if p0 is None or (isinstance(p0, str) and p0 == "barycenter"):
        return []
    free_elements = [e for e in range(n) if e not in dict(fixed)]
    taken = {position for _, position in fixed}
    free_positions = [p for p in range(n) if p not in taken]
    m = len(free_elements)
    if isinstance(p0, str):
        if p0 != "randomized":
            raise ValueError(f"Invalid 'P0' parameter string {p0!r}: \"barycenter\", "
                             "\"randomized\" or an m' x m' matrix")
        order = np.random.default_rng(seed).permutation(m)
    else:
        matrix = np.asarray(p0, dtype=np.float64)
        if matrix.shape != (m, m):
            raise ValueError(f"`P0` matrix must have shape m' x m', where m'=n-m = {m}, not "
                             f"{matrix.shape}")
        if m and (not np.isfinite(matrix).all() or (matrix < 0).any() or
                  np.abs(matrix.sum(axis=0) - 1).max() > _P0_TOLERANCE or
                  np.abs(matrix.sum(axis=1) - 1).max() > _P0_TOLERANCE):
            raise ValueError("`P0` matrix must be doubly stochastic: nonnegative, every row "
                             f"and column summing to 1 (within {_P0_TOLERANCE})")
        if ((matrix == 0) | (matrix == 1)).all():
            order = matrix.argmax(axis=1)
        else:
            try:
                from scipy.optimize import linear_sum_assignment
            except ImportError:
                raise ValueError("a `P0` that is not a permutation matrix is rounded to one by "
                                 "scipy.optimize.linear_sum_assignment; install scipy or give "
                                 "a permutation matrix") from None
            _rows, order = linear_sum_assignment(matrix, maximize=True)
    return [(free_elements[i], free_positions[int(order[i])]) for i in range(m)]


def _start(options, method, guess):
    """Where the search starts: "faq" (the Frank-Wolfe descent on the relaxation, then its
    rounding) by default for method="faq" without a start of the caller's, else "order"."""
    start = options.get("start")
    if start is None:
        return "faq" if method == "faq" and not guess else "order"
    if start not in _STARTS:
        raise ValueError(f'start must be "order" or "faq", not {start!r}')
    if method == "proof":
        raise ValueError('start applies to the search, not to method="proof"')
    if guess and start == "faq":
        raise ValueError('start="faq" computes its own start: give it, P0 or partial_guess, '
                         'not two of them')
    return start


def _seed(options):
    if "rng" in options and "seed" in options:
        raise ValueError("give rng or seed, not both")
    rng = options.get("rng", options.get("seed"))
    if rng is None:
        return 1
    if isinstance(rng, np.random.Generator):
        return int(rng.integers(0, _INT64_MAX))
    if isinstance(rng, np.random.RandomState):
        return int(rng.randint(0, _INT64_MAX, dtype=np.int64))
    if isinstance(rng, (bool, np.bool_)) or not isinstance(rng, numbers.Integral):
        raise TypeError("rng (or seed) must be None, an int, a numpy Generator or RandomState, "
                        f"not {type(rng).__name__}")
    if not 0 <= int(rng) < 2**64:
        raise ValueError(f"rng (or seed) must lie in 0 .. 2**64 - 1, not {int(rng)}")
    return int(rng)


def _count(options, key, low, high=None):
    value = options.get(key)
    if value is None:
        return None
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{key} must be an int, not {type(value).__name__}")
    if value < low or (high is not None and value > high):
        limits = f"{low} .. {high}" if high is not None else f"at least {low}"
        raise ValueError(f"{key} must be {limits}, not {value}")
    return int(value)


def _maxiter(options):
    value = options.get("maxiter")
    if value is None:
        return None
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"'maxiter' must be an int, not {type(value).__name__}")
    if value <= 0:
        raise ValueError(f"'maxiter' must be a positive integer, not {value}")
    return int(value)


def _check_tol(options):
    """FAQ's tol: the convergence test of start="faq" (the search itself has none)."""
    value = options.get("tol")
    if value is None:
        return _FAQ_TOLERANCE
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"'tol' must be a number, not {type(value).__name__}")
    if not value > 0:
        raise ValueError(f"'tol' must be a positive float, not {value}")
    return float(value)


def _seconds(options, default):
    if "seconds" not in options:
        return default
    value = options["seconds"]
    if value is None:
        return None
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"seconds must be a number or None, not {type(value).__name__}")
    if not (math.isfinite(value) and value > 0):
        raise ValueError(f"seconds must be a finite number above 0, not {value}")
    return float(value)


def _positive_whole(text):
    try:
        value = int(text)
    except ValueError:
        return None
    return value if value > 0 else None


def default_threads():
    """Threads a call takes when options give none: the lower of OMP_NUM_THREADS (its first
    entry) and, when the caller has imported threadpoolctl, the lowest thread count it reports
    for an OpenMP runtime; without either, every core this process may use."""
    limits = []
    text = os.environ.get("OMP_NUM_THREADS", "").strip()
    if text:
        value = _positive_whole(text.split(",")[0])
        if value is None:
            warnings.warn(f"OMP_NUM_THREADS={text!r} is not a positive whole number; tolvane "
                          "ignores it", RuntimeWarning, stacklevel=3)
        else:
            limits.append(value)
    threadpoolctl = sys.modules.get("threadpoolctl")
    if threadpoolctl is not None:
        limits.extend(info["num_threads"] for info in threadpoolctl.threadpool_info()
                      if info.get("user_api") == "openmp")
    if not limits:
        return _tolvane.usable_cores()
    return max(1, min(min(limits), _tolvane.MAX_THREADS))


def _gap_percent(best, bound):
    """The core's gap rule (run/run_progress) for floating-point objectives."""
    if best <= bound:
        return 0.0
    if bound <= 0:
        return None
    return (best - bound) / bound * 100.0


def _gap(objective, bound, maximize, scaling):
    """Percent by which the optimum may differ from fun, in units of the lesser of the two
    (the core's rule); None when that has no finite value. objective and bound are the
    minimized problem's (in the caller's units for floating-point input)."""
    if scaling.floating:
        return _gap_percent(-bound, -objective) if maximize else _gap_percent(objective, bound)
    if maximize:  # objectives of -A: fun = -objective, upper bound = -bound
        return _tolvane.gap_percent(-bound, -objective)
    return _tolvane.gap_percent(objective, bound)


def _progress_view(record, maximize, scaling):
    """The run's progress record in the terms of the result: fun and the bound of the problem
    as asked (maximize negates both back)."""
    sign = -1 if maximize else 1
    best, bound = record["best_objective"], record["bound_objective"]
    best = None if best is None else scaling.value(best)
    bound = None if bound is None else scaling.bound(bound)
    return {
        "stage": record["stage"],
        "seconds": record["seconds"],
        "nit": record["iterations"],
        "nodes": record["nodes"],
        "fun": None if best is None else sign * best,
        "upper_bound" if maximize else "lower_bound": None if bound is None else sign * bound,
        "gap": None if best is None or bound is None else
        _gap(best, bound, maximize, _Exactly(scaling.floating)),
        "threads": record["threads"],
    }


class _Exactly:
    """A scaling stand-in for _gap on values already in the caller's units."""

    def __init__(self, floating):
        self.floating = floating


def _objective(a, b, placement):
    """fun of the caller's matrices: a Python int for integers, float64 otherwise. Over the
    non-zero entries of a sparse one."""
    floating = a.dtype.kind == "f" or b.dtype.kind == "f"
    if isinstance(a, _Sparse) or isinstance(b, _Sparse):
        p = np.asarray(placement, dtype=np.intp)
        if isinstance(a, _Sparse):
            values_a = a.data
            rows, cols = p[a.row], p[a.col]
            values_b = b.entries(rows, cols) if isinstance(b, _Sparse) else b[rows, cols]
        else:  # sum over B's entries, A read through the inverse placement
            q = np.argsort(p)
            values_a, values_b = a[q[b.row], q[b.col]], b.data
        if floating:
            return float((values_a.astype(np.float64) * values_b.astype(np.float64)).sum())
        return sum(int(x) * int(y) for x, y in zip(values_a, values_b))
    if floating:
        p = np.asarray(placement, dtype=np.intp)
        return float((a.astype(np.float64) * b.astype(np.float64)[np.ix_(p, p)]).sum())
    p = list(placement)
    return sum(int(a[i][j]) * int(b[p[i]][p[j]]) for i in range(len(p)) for j in range(len(p)))


def _trivial(a, b, fixed, maximize):
    """n <= 2 answered by trying each placement that keeps fixed: (placement, fun)."""
    n = a.shape[0]
    placements = [p for p in itertools.permutations(range(n))
                  if all(p[element] == position for element, position in fixed)]
    values = [_objective(a, b, p) for p in placements]
    best = (max if maximize else min)(range(len(values)), key=values.__getitem__)
    return list(placements[best]), values[best]


def _padded(A, B, method, options, padding):
    """quadratic_assignment of A (n_A x n_A) and B (n_B x n_B) of unequal sizes, both padded
    with zeros to the larger; "adopted" first replaces A by 2A - 1 and B by 2B - 1 (Fishkind
    et al., "Seeded graph matching", 2019), so that the smaller graph is matched to an induced
    subgraph of the larger rather than to its densest part."""
    if padding not in _PADDINGS:
        raise ValueError(f'padding must be "naive" or "adopted", not {padding!r}')
    a, b = _two_square(A, B)
    a, _ = _matrix(_as_array(a), "A")
    b, _ = _matrix(_as_array(b), "B")
    n_a, n_b = len(a), len(b)
    if n_a == n_b:
        return quadratic_assignment(a, b, method, options)
    n = max(n_a, n_b)
    for name in ("partial_match", "partial_guess"):
        for element, position in _pairs(options.get(name), name, n):
            if element >= n_a or position >= n_b:
                raise ValueError(f"`{name}` pairs element {element} with position {position}; "
                                 f"A has {n_a} elements and B {n_b} positions")
    work_a, work_b = a, b
    if padding == "adopted":
        for array, name in ((a, "A"), (b, "B")):
            if array.dtype.kind == "i" and array.size and np.abs(array).max() >= 2**61:
                raise ValueError(f"{name} holds entries too large for adopted padding (2 {name} "
                                 "- 1 would pass 64 bits)")
        work_a, work_b = 2 * a - 1, 2 * b - 1
    padded_a = np.zeros((n, n), dtype=work_a.dtype)
    padded_b = np.zeros((n, n), dtype=work_b.dtype)
    padded_a[:n_a, :n_a] = work_a
    padded_b[:n_b, :n_b] = work_b
    result = quadratic_assignment(padded_a, padded_b, method, options)
    col_ind = result.col_ind[:n_a].copy()
    col_ind[col_ind >= n_b] = -1
    rows = np.flatnonzero(col_ind >= 0)
    cols = col_ind[rows]
    if a.dtype.kind == "f" or b.dtype.kind == "f":
        fun = float((a[np.ix_(rows, rows)].astype(np.float64) *
                     b[np.ix_(cols, cols)].astype(np.float64)).sum())
    else:  # within the range the core took for the padded problem
        fun = int((a[np.ix_(rows, rows)] * b[np.ix_(cols, cols)]).sum(dtype=np.int64))
    result["padded_fun"] = result["fun"]
    result["col_ind"] = col_ind
    result["fun"] = fun
    return result


def quadratic_assignment(A, B, method="search", options=None):
    """Solve the quadratic assignment problem: the placement col_ind (element i on position
    col_ind[i]) that minimizes, or with maximize=True maximizes,

        fun = sum_ij A[i][j] * B[col_ind[i]][col_ind[j]]  (= trace(A.T @ P @ B @ P.T)),

    scipy.optimize.quadratic_assignment's objective, signature and result: a call to scipy's
    function runs unchanged with tolvane's.

    Parameters
    ----------
    A, B : square array-likes or scipy.sparse matrices of the same size n
        Integers are taken exactly. Floating-point entries are scaled to integers (see
        "Real-valued weights" below). Negative entries are taken. Sparse matrices (CSR, CSC,
        COO, ...) are passed to the core as their non-zero entries, without a dense copy in
        Python, up to n = MAX_SPARSE_SIZE (5000); the core holds A and B dense.
        n = 0, 1 and 2 are answered at once by trying each placement.
    method : "search" (default), "proof", "faq" or "2opt"
        "search": a multi-threaded robust tabu search from a start placement, until `seconds`
        (1 s when neither `seconds` nor `maxiter` is given), `maxiter` exchanges, a placement
        that reaches the lower bound (proven optimal), or `callback` asks to stop. Problems
        with few free elements are proven by the exact method at once.
        "proof": a short search, then a branch and bound that proves its placement optimal or
        finds a better one; runs until proven unless `seconds` limits it.
        "faq" and "2opt", scipy's names: the search, with an exchange budget of
        min(2000 + 50 n, 7000) when neither `seconds` nor `maxiter` is given, so that the
        same call gives the same result; FAQ's `P0` is its start. "faq" starts the search
        where FAQ ends (start="faq" below) unless P0 or partial_guess gives the start.
    options : dict, optional
        maximize : truthy (default False)
            Maximize fun instead (graph matching). Solved exactly as minimizing with -A; the
            result then carries `upper_bound` instead of `lower_bound`.
        partial_match : (m, 2) array of whole numbers, rows [element, position] from 0
            Pairs every placement considered keeps: the search, the bound and the proof
            honour them, and so does col_ind. Any integer dtype; floats must be whole.
        partial_guess : (m, 2) array of whole numbers, rows [element, position]
            The start: these pairs applied to the ordering rule's placement (with all n rows,
            exactly that placement). For every method.
        P0 : "barycenter" (default), "randomized" or an (n - m) x (n - m) matrix
            FAQ's start, for every method. "barycenter" is the ordering rule's placement (the
            rounding of the barycenter to a permutation is arbitrary); "randomized" a random
            placement drawn from `rng`; a matrix, over the free elements (rows) and positions
            (columns) in increasing order, must be doubly stochastic (nonnegative, row and
            column sums within 1e-3 of 1) and is rounded to the permutation of largest
            weight (scipy.optimize.linear_sum_assignment, needed unless it is a permutation
            matrix). Not together with partial_guess.
        start : "order" or "faq" (default "faq" for method="faq", else "order")
            Where the search starts when neither P0 nor partial_guess gives the start:
            "order", the ordering rule's placement; "faq", FAQ itself (Vogelstein et al.,
            2015): Frank-Wolfe descent on the relaxation over doubly stochastic matrices from
            the barycenter, at most 30 steps or until a step is below tol, rounded to the nearest placement, with partial_match kept.
            It takes at most half of `seconds`, the search the rest; it costs O(n^2) memory
            and, a step, one linear assignment (O(n^3) at worst, far less on most steps) and
            O(nnz(A) nnz(B) / n) for the gradient. It lands near the hidden matching of graph
            matching where the ordering rule does not; on QAPLIB the ordering rule's start
            does as well or better.
        rng or seed : None, int >= 0, numpy Generator or RandomState
            The search's seed; None means the fixed seed 1.
        maxiter : int >= 1
            The search's budget in exchanges (not for "proof"). With maxiter and no seconds,
            the result depends only on the seed, maxiter and threads.
        seconds : float > 0 or None
            Time limit of the whole call (None: none).
        threads : int, 1 .. 256 (default: default_threads(), which follows OMP_NUM_THREADS
            and threadpoolctl's OpenMP limits, else every core this process may use)
        callback : callable(progress) -> bool
            Called at most 10 times a second from the calling thread with a dict: stage
            ("search" or "proof"), seconds, nit, nodes, fun, lower_bound (upper_bound when
            maximizing), gap, threads. Returning True stops the run; the result is the best
            placement so far.
        padding : None (default), "naive" or "adopted"
            For A and B of unequal sizes n_A and n_B (graph matching): both are padded with
            zeros to the larger size, "adopted" after replacing A by 2A - 1 and B by 2B - 1
            (best with maximize: the smaller graph is then matched to an induced subgraph of
            the larger). col_ind then has n_A entries, -1 for the elements of A left on padded
            positions when A is the larger; fun is the objective of A and B as given over the
            matched pairs; padded_fun, the bound, proven and gap are the padded problem's.
            partial_match, partial_guess and P0 count in the padded problem (pairs of real
            elements and positions only). Without padding, unequal sizes raise ValueError.
        tol : float > 0 (default 0.03)
            The convergence test of start="faq", as scipy's FAQ applies it; the search stops by
            its budget, not by convergence.
        shuffle_input : taken and without effect: the search draws its own random order from
            rng.
        Other keys are ignored with an OptimizeWarning (scipy's class when scipy is there).

    Returns
    -------
    OptimizeResult (scipy's when scipy is importable, else a dict with attribute access):
        col_ind : numpy int array, element i on position col_ind[i]
        fun : the objective of col_ind: a Python int (exact at any size) for integer input,
              for floating-point input a float computed in float64 from A and B as given
        nit : exchanges the search made; not Frank-Wolfe iterations or 2-opt's exchanges
              tried. 0 when n <= 2 and when at most 10 elements are free of partial_match,
              which the exact method proves at once (nodes counts its work then)
        nodes : nodes the proof evaluated (0 for the search)
        lower_bound : no placement that keeps partial_match has a lower fun (upper_bound, no
              higher fun, when maximizing)
        proven : fun is optimal (it equals the bound); never with a lossy scaling
        gap : percent by which the optimum may lie beyond fun, in units of the lesser of fun and
              the bound; 0.0 when proven, None when no finite percentage holds (a bound <= 0)
        seconds : the call's time, every stage included
        stopped : callback asked to stop
        searched : the methods but "proof": False when the time ran out (or Ctrl+C came)
              before the search made one exchange; col_ind is then the start
        message : the methods but "proof": what the search did in words ("searched: 5230
              exchanges, 3 restarts", "no time to search: ..."), and why the bound is only the
              entries' bound above 300 free elements
        rounding : floating-point input only: the bound on |fun of the scaled problem - fun|
              for any placement (0.0 when the scaling is exact)

    Real-valued weights
    -------------------
    The methods count in 64-bit integers and take problems whose sums stay below 2^62. A and
    B are scaled separately. When every entry is a whole number, scale 1; else the least power
    of ten up to 10^9 at which each entry is the decimal it prints as (0.1 as 1/10), or the
    least power of two at which it is whole: exact, if the sums stay below 2^61 with it. Else
    each matrix gets the power of two that gives the two largest entries as many binary digits
    as 2^61 allows (about 2^61 / (32 n^2 max|A| max|B|) together: some 6 significant digits
    each at n = 100, 4 to 5 at n = 5000), and is rounded to it. Each entry then moves by at
    most half a unit of its scale, e_A and e_B, and every placement's objective by at most
    rounding = e_B sum|A| + e_A sum|B| + n^2 e_A e_B; the placement found is at most
    2 rounding worse than the best the scaled problem's search would find, lower_bound has
    rounding taken off and proven stays False.

    Time and memory
    ---------------
    seconds is the whole call's time, every stage included. The core holds A and B and their work
    form dense (32 bytes an entry: 800 MB at n = 5000) and the search O(n^2) memory per thread (the
    exchange costs and the tabu memory: 16 bytes an entry when the entries fit 32 bits, 16 MB a
    thread at n = 1000, 400 MB at n = 5000; 28 bytes when neither A nor B is symmetric);
    scipy.sparse input adds no dense copy in Python. At n = 5000 with 5 % non-zeros a call peaked
    at 1.3 GB on one thread and 1.6 GB on two, with dense input at 1.8 and 2.2 GB (the caller's
    arrays included). An exchange costs O(n^2) time, less where A is sparse (only the elements
    whose connections to the two exchanged differ change their costs); one thread makes some 7,000
    exchanges a second at n = 1000, 750 at n = 2000 and 85 at n = 5000 with 5 % non-zeros, 4,500,
    440 and 50 dense. Building the exchange costs, at the start and at each restart, costs O(n) per
    non-zero of A. Before the search, each stage (the copy of A and B, the range rule, the start
    and its objective) is an O(n^2) pass: a small fraction of a second up to n = 2000, about 0.3 s
    at n = 5000, which seconds counts and cannot shorten. Up to 300 free elements the bound
    computed first (Gilmore-Lawler's and the eigenvalue bound, O(n^3)) and the bound beside the
    search (on a thread that takes only what the search leaves idle) run; above 300 they are left
    out (seconds at n = 1000, and they cannot be stopped) and lower_bound is the entries' bound,
    which message says. The proof's time grows exponentially with n: up to n = 15 or so it proves
    in seconds, beyond 20 rarely. Measured figures are in the project's docs/python.md and
    docs/performance.md.
    Results repeat for a given seed with maxiter, no seconds and a given thread count (one
    thread: threads=1 or OMP_NUM_THREADS=1).

    Ctrl+C stops the run and raises KeyboardInterrupt once it has returned: within a tenth of
    a second up to n = 2000 or so; at n = 5000 the stage under way (an O(n^2) pass) and the
    release of the search's memory take up to about 0.35 s. No thread of the run is left. The GIL
    is released while the run lasts; on a serial OpenBLAS (Debian's default) do not run numpy's
    or scipy's linear algebra in other threads, or in the callback, during a call that computes
    a bound: that library is not safe for two callers at once, and both sides' results can be
    wrong.

    Differences from scipy.optimize.quadratic_assignment
    ----------------------------------------------------
    - "faq" and "2opt" run the search (2-opt itself does not run; "faq" runs FAQ as the
      search's start): the result is the search's, often a better local optimum than FAQ's
      from the same start, so a test that expects FAQ's own local optimum sees a lower
      objective (maximizing: a higher one).
    - maxiter counts exchanges, not Frank-Wolfe iterations; nit counts exchanges made (2-opt's
      nit counts exchanges tried).
    - The default seed is fixed (1), not fresh randomness. "search" runs 1 s by default (FAQ
      stops when it converges); "faq" and "2opt" spend min(2000 + 50 n, 7000) exchanges.
    - Floating-point entries are scaled to integers (above); fun is the float64 objective.
    - P0 and partial_guess give the start of any method (scipy: FAQ's and 2-opt's only);
      a P0 other than "barycenter" replaces FAQ's descent rather than starting it;
      shuffle_input has no effect and tol only that on start="faq".
    - partial_guess that contradicts itself or partial_match raises ValueError.
    - Sparse matrices are taken up to n = 5000 (the core holds them dense).
    - padding (naive or adopted) takes A and B of unequal sizes (scipy refuses them).
    - The result adds nodes, lower_bound (upper_bound), proven, gap, seconds and stopped.

    Examples
    --------
    >>> import numpy as np, tolvane
    >>> A = np.array([[0, 5, 8, 6], [5, 0, 5, 1], [8, 5, 0, 2], [6, 1, 2, 0]])
    >>> B = np.array([[0, 1, 8, 4], [1, 0, 5, 2], [8, 5, 0, 5], [4, 2, 5, 0]])
    >>> res = tolvane.quadratic_assignment(A, B, method="faq")
    >>> res.fun, res.col_ind.tolist(), res.proven
    (176, [1, 2, 3, 0], True)
    >>> tolvane.quadratic_assignment(A / 10, B, options={"maximize": True}).fun
    28.6

    Graph matching of a shuffled graph with two seeds, on one thread:

    >>> rng = np.random.default_rng(0)
    >>> G = (rng.random((30, 30)) < 0.2).astype(int)
    >>> hidden = rng.permutation(30)
    >>> H = G[np.ix_(np.argsort(hidden), np.argsort(hidden))]   # H[hidden[i], hidden[j]] = G[i, j]
    >>> seeds = np.column_stack([[0, 1], hidden[:2]])
    >>> res = tolvane.quadratic_assignment(G, H, options={"maximize": True, "threads": 1,
    ...                                    "partial_match": seeds, "maxiter": 20000})
    >>> res.fun == (G * G).sum()
    True
    """
    began = time.monotonic()
    if method not in _METHODS:
        raise ValueError(f"method must be one of {', '.join(map(repr, _METHODS))}, not "
                         f"{method!r}")
    options = {} if options is None else dict(options)
    unknown = sorted(set(options) - set(_OPTION_KEYS), key=str)
    if unknown:
        warnings.warn(f"Unknown solver options: {', '.join(map(str, unknown))} (ignored; "
                      f"tolvane takes {', '.join(_OPTION_KEYS)})", OptimizeWarning, stacklevel=2)
        for key in unknown:
            del options[key]
    if options.get("padding") is not None:
        padding = options.pop("padding")
        return _padded(A, B, method, options, padding)
    a_in, b_in, scaling = _problem(A, B)
    n = a_in.shape[0]
    maximize = bool(options.get("maximize", False))
    fixed = _pairs(options.get("partial_match"), "partial_match", n)
    guess = _pairs(options.get("partial_guess"), "partial_guess", n)
    _check_guess(guess, fixed)
    seed = _seed(options)
    if options.get("P0") is not None:
        if guess:
            raise ValueError("give P0 or partial_guess, not both")
        guess = _start_of_p0(options["P0"], n, fixed, seed)
    start = _start(options, method, guess)
    maxiter = _maxiter(options)
    tol = _check_tol(options)
    threads = _count(options, "threads", 1, _tolvane.MAX_THREADS)
    callback = options.get("callback")
    if callback is not None and not callable(callback):
        raise TypeError(f"callback must be callable, not {type(callback).__name__}")
    if method == "proof" and maxiter is not None:
        raise ValueError('maxiter applies to the search, not to method="proof"')
    seconds = _seconds(options, None if maxiter is not None or method != "search" else
                       _DEFAULT_SEARCH_SECONDS)
    if method in _SCIPY_METHODS and maxiter is None and seconds is None:
        maxiter = _scipy_budget(n)
    if threads is None:
        threads = default_threads()

    if n <= 2:
        placement, fun = _trivial(a_in, b_in, fixed, maximize)
        result = _result(col_ind=np.array(placement, dtype=np.intp), fun=fun, nit=0, nodes=0)
        result["upper_bound" if maximize else "lower_bound"] = fun
        result.update(proven=True, gap=0.0, seconds=time.monotonic() - began, stopped=False)
        if method != "proof":
            result.update(searched=True, message="every placement tried (n <= 2)")
        if scaling.floating:
            result["rounding"] = 0.0
        return result

    a, b = scaling.a, scaling.b
    if maximize:
        values = _values(a)
        if values.size and values.min() == _INT64_MIN:
            raise ValueError("A holds -2**63, whose negation (for maximize) is past 64 bits")
        a = a.with_data(-values) if isinstance(a, _Sparse) else -a
    a, b = _for_core(a), _for_core(b)
    sink = None
    if callback is not None:
        def sink(record):
            return callback(_progress_view(record, maximize, scaling))

    if seconds is not None:  # the whole call's: what the checks above took counts
        seconds = max(0.0, seconds - (time.monotonic() - began))
    if method == "proof":
        run = _tolvane.prove(a, b, guess, fixed, seed, seconds, threads, sink)
    else:
        run = _tolvane.search(a, b, guess, fixed, seed, maxiter or 0, seconds, threads, sink,
                              relaxation=start == "faq", relaxation_tolerance=tol)

    sign = -1 if maximize else 1
    col_ind = np.array(run["placement"], dtype=np.intp)
    if scaling.floating:
        fun = _objective(a_in, b_in, col_ind)
        bound = scaling.bound(run["bound_objective"])
        proven = run["proven"] and scaling.loss == 0
        if proven:
            # The bound, divided back in floating point, may pass fun by an ulp or so.
            bound = sign * fun
        gap = 0.0 if proven else _gap(sign * fun, bound, maximize, scaling)
    else:
        fun = sign * run["objective"]
        bound = run["bound_objective"]
        proven = run["proven"]
        gap = 0.0 if proven else _gap(run["objective"], bound, maximize, scaling)
    result = _result(col_ind=col_ind, fun=fun, nit=run["iterations"], nodes=run["nodes"])
    result["upper_bound" if maximize else "lower_bound"] = sign * bound
    result.update(proven=proven, gap=gap, seconds=time.monotonic() - began,
                  stopped=run["stopped"])
    if method != "proof":
        result["searched"] = run["searched"]
        result["message"] = _search_message(run)
    if scaling.floating:
        result["rounding"] = scaling.loss
    return result


def _search_message(run):
    """What the search did, in words: whether it had time to search, and why the bound is the
    entries' bound when it is."""
    if run["searched"]:
        text = (f"searched: {run['iterations']} exchanges, {run['restarts']} restarts"
                if run["nodes"] == 0 else f"proven by the exact method: {run['nodes']} nodes")
    else:
        text = ("no time to search: the placement is the start (P0, partial_guess or the "
                "ordering rule's)")
    if run["bound_note"]:
        text += "; " + run["bound_note"]
    return text


_BOUND_METHODS = tuple(_tolvane.bound_methods())


def lower_bound(A, B, partial_match=None, method="best", seconds=0.0):
    """A lower bound on sum_ij A[i][j] * B[p[i]][p[j]] over every placement p (that keeps
    partial_match, rows [element, position] counted from 0). An int for integer input, a float
    for floating-point input, which is scaled as quadratic_assignment scales it (the bound of
    the scaled problem, less the rounding).

    method: "glb" (Gilmore-Lawler), "eigen" (projected eigenvalue), "qpb" (quadratic
    programming, Frank-Wolfe for up to seconds), "dnn" (the doubly nonnegative relaxation by
    ADMM for up to seconds, at most 64 free elements unless they fall into few groups of alike
    ones) or "best", the highest of them: with
    seconds 0 (the default) Gilmore-Lawler's and the eigenvalue bound, the one
    quadratic_assignment reports, and with seconds above 0 also qpb and, where that allows
    twenty of its steps, dnn side by side for that long. eigen, qpb and dnn need A or B symmetric (ValueError otherwise). The call holds
    no GIL and ends within seconds (plus one step of the method); it cannot be interrupted."""
    if method not in _BOUND_METHODS:
        raise ValueError(f"method must be one of {', '.join(_BOUND_METHODS)}, not {method!r}")
    if isinstance(seconds, bool) or not isinstance(seconds, numbers.Real) or \
            not math.isfinite(seconds) or seconds < 0:
        raise ValueError(f"seconds must be a finite number at least 0, not {seconds!r}")
    a, _b, scaling = _problem(A, B)
    fixed = _pairs(partial_match, "partial_match", a.shape[0])
    if a.shape[0] < 3:
        raise ValueError(f"A and B must have at least 3 rows, not {a.shape[0]}")
    bound = _tolvane.lower_bound(_for_core(scaling.a), _for_core(scaling.b), fixed, method,
                                 float(seconds))
    return scaling.bound(bound)


def read_problem(path):
    """(A, B) as int64 arrays from a problem file: tolvane's data file (.dat) or QAPLIB text
    (n, then A, then B), told apart by content. OSError when the file cannot be read,
    ValueError when it is not a problem; the message names the file."""
    a, b, _form = _tolvane.read_problem(os.fsdecode(os.fspath(path)))
    return a, b


_PROBLEM_FORMS = tuple(_tolvane.problem_forms())


def write_problem(path, A, B, form="dat"):
    """Writes A and B to path atomically (a new file renamed over the old one, so the file is
    either wholly the new problem or untouched). form "dat": tolvane's data file (n 3 .. 50,
    entries 0 .. 65535); "qaplib": QAPLIB text (n 3 .. 1000, entries 0 .. 2**31 - 1). Outside
    those, ValueError; OSError when the file cannot be written."""
    if form not in _PROBLEM_FORMS:
        names = " or ".join(f'"{name}"' for name in _PROBLEM_FORMS)
        raise ValueError(f"form must be {names}, not {form!r}")
    a, b, scaling = _problem(A, B)
    if scaling.floating and scaling.scale != 1.0:
        raise ValueError("problem files hold whole numbers: scale and round A and B first")
    if a.shape[0] < 3:
        raise ValueError(f"A and B must have at least 3 rows, not {a.shape[0]}")
    _tolvane.write_problem(os.fsdecode(os.fspath(path)), _as_array(scaling.a),
                           _as_array(scaling.b), form)
