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

import math
import numbers
import os

import numpy as np

from . import _tolvane

__all__ = ["quadratic_assignment", "lower_bound", "read_problem", "write_problem"]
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


_METHODS = ("search", "proof")
_OPTION_KEYS = ("maximize", "partial_match", "partial_guess", "rng", "seed", "maxiter",
                "seconds", "threads", "callback")
_INT64_MIN = -(2**63)
_INT64_MAX = 2**63 - 1
# Without a time limit or an iteration budget, the search runs this long.
_DEFAULT_SEARCH_SECONDS = 1.0


def _integral_entry(value, name):
    """One entry of an object array as a Python int."""
    if isinstance(value, (bool, np.bool_, numbers.Integral)):
        return int(value)
    if isinstance(value, numbers.Real):
        value = float(value)
        if not math.isfinite(value):
            raise ValueError(f"{name} holds NaN or infinite entries")
        if not value.is_integer():
            raise ValueError(f"{name} holds entries that are not whole numbers (such as "
                             f"{value!r}); scale and round them to integers first")
        return int(value)
    raise TypeError(f"{name} must hold real numbers, not {type(value).__name__}")


def _matrix(value, name):
    """value as a C-contiguous int64 array, and whether it held floating-point numbers. Refuses
    what has no exact integer reading: NaN, infinities, fractions, entries past 64 bits."""
    try:
        array = np.asarray(value)
    except ValueError as error:  # ragged nested lists
        raise ValueError(f"{name} must be a square 2-D array: {error}") from None
    if array.ndim != 2 or array.shape[0] != array.shape[1]:
        raise ValueError(f"{name} must be a square 2-D array, not one of shape {array.shape}")
    kind = array.dtype.kind
    floating = kind == "f"
    if kind == "O":
        entries = [_integral_entry(entry, name) for entry in array.ravel()]
        floating = any(isinstance(entry, numbers.Real) and not isinstance(entry, numbers.Integral)
                       for entry in array.ravel())
        if any(entry < _INT64_MIN or entry > _INT64_MAX for entry in entries):
            raise ValueError(f"{name} holds entries outside the 64-bit integer range")
        array = np.array(entries, dtype=np.int64).reshape(array.shape)
    elif kind == "f":
        if not np.isfinite(array).all():
            raise ValueError(f"{name} holds NaN or infinite entries")
        if not (array == np.trunc(array)).all():
            example = array[array != np.trunc(array)].flat[0]
            raise ValueError(f"{name} holds entries that are not whole numbers (such as "
                             f"{example!r}); scale and round them to integers first")
        if array.size and (array.min() < -(2.0**63) or array.max() >= 2.0**63):
            raise ValueError(f"{name} holds entries outside the 64-bit integer range")
    elif kind == "u":
        if array.size and int(array.max()) > _INT64_MAX:
            raise ValueError(f"{name} holds entries outside the 64-bit integer range")
    elif kind not in "bi":
        raise TypeError(f"{name} must hold real numbers, not {array.dtype}")
    return np.ascontiguousarray(array, dtype=np.int64), floating


def _problem(A, B):
    a, a_floating = _matrix(A, "A")
    b, b_floating = _matrix(B, "B")
    if a.shape != b.shape:
        raise ValueError(f"A and B must have the same shape, not {a.shape} and {b.shape}")
    if a.shape[0] < 3:
        raise ValueError(f"A and B must have at least 3 rows, not {a.shape[0]}")
    return a, b, a_floating or b_floating


def _pairs(value, name, n):
    """Rows [element, position] counted from 0, checked: each inside 0 .. n - 1, no element and
    no position twice."""
    if value is None:
        return []
    array = np.asarray(value)
    if array.size == 0:
        return []
    if array.ndim != 2 or array.shape[1] != 2:
        raise ValueError(f"{name} must have shape (m, 2), rows [element, position], not "
                         f"{array.shape}")
    if array.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold integers, not {array.dtype}")
    if array.shape[0] > n:
        raise ValueError(f"{name} has {array.shape[0]} rows, more than the {n} elements")
    pairs = [(int(element), int(position)) for element, position in array]
    for element, position in pairs:
        if not (0 <= element < n and 0 <= position < n):
            raise ValueError(f"{name} pairs element {element} with position {position}; both "
                             f"must lie in 0 .. {n - 1}")
    for column, what in ((0, "element"), (1, "position")):
        seen = set()
        for pair in pairs:
            if pair[column] in seen:
                raise ValueError(f"{name} repeats {what} {pair[column]}")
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


def _number(value, floating):
    return float(value) if floating else value


def _progress_view(record, maximize, floating):
    """The run's progress record in the terms of the result: fun and the bound of the problem
    as asked (maximize negates both back)."""
    sign = -1 if maximize else 1
    best, bound = record["best_objective"], record["bound_objective"]
    view = {
        "stage": record["stage"],
        "seconds": record["seconds"],
        "nit": record["iterations"],
        "nodes": record["nodes"],
        "fun": None if best is None else _number(sign * best, floating),
        "upper_bound" if maximize else "lower_bound":
            None if bound is None else _number(sign * bound, floating),
        "gap": None if best is None or bound is None else _gap(best, bound, maximize),
        "threads": record["threads"],
    }
    return view


def _gap(objective, bound, maximize):
    """Percent by which the optimum may differ from fun, in units of the lesser of the two
    (the core's rule); None when that has no finite value."""
    if maximize:  # objectives of -A: fun = -objective, upper bound = -bound
        return _tolvane.gap_percent(-bound, -objective)
    return _tolvane.gap_percent(objective, bound)


def quadratic_assignment(A, B, method="search", options=None):
    """Solve the quadratic assignment problem: the placement col_ind (element i on position
    col_ind[i]) that minimizes, or with maximize=True maximizes,

        fun = sum_ij A[i][j] * B[col_ind[i]][col_ind[j]]  (= trace(A.T @ P @ B @ P.T)),

    scipy.optimize.quadratic_assignment's objective, signature and result.

    Parameters
    ----------
    A, B : square array-likes of the same size n >= 3
        Integers, or floating-point numbers that are whole numbers. Negative entries are taken.
    method : "search" (default) or "proof"
        "search": a multi-threaded robust tabu search from a start placement, until `seconds`
        (1 s when neither `seconds` nor `maxiter` is given), `maxiter` exchanges, a placement
        that reaches the lower bound (proven optimal), or `callback` asks to stop.
        "proof": a short search, then a branch and bound that proves its placement optimal or
        finds a better one; runs until proven unless `seconds` limits it.
    options : dict, optional
        maximize : bool (default False)
            Maximize fun instead (graph matching). Solved exactly as minimizing with -A; the
            result then carries `upper_bound` instead of `lower_bound`.
        partial_match : (m, 2) integer array, rows [element, position] counted from 0
            Pairs every placement considered keeps: the search, the bound and the proof
            honour them, and so does col_ind.
        partial_guess : (m, 2) integer array, rows [element, position]
            The start: these pairs applied to the ordering rule's placement (with all n rows,
            exactly that placement). For both methods.
        rng or seed : None, int >= 0, numpy Generator or RandomState
            The search's seed; None means the fixed seed 1.
        maxiter : int >= 1
            The search's budget in exchanges (method "search" only). With maxiter and no
            seconds, the result depends only on the seed, maxiter and threads.
        seconds : float > 0 or None
            Time limit of the whole call (None: none).
        threads : int, 1 .. 256 (default: every core this process may use)
        callback : callable(progress) -> bool
            Called at most 10 times a second from the calling thread with a dict: stage
            ("search" or "proof"), seconds, nit, nodes, fun, lower_bound (upper_bound when
            maximizing), gap, threads. Returning True stops the run; the result is the best
            placement so far.

    Returns
    -------
    OptimizeResult (scipy's when scipy is importable, else a dict with attribute access):
        col_ind : numpy int array, element i on position col_ind[i]
        fun : the objective of col_ind; a Python int (exact at any size) for integer input, a
              float for floating-point input
        nit : exchanges the search made
        nodes : nodes the proof evaluated (0 for "search")
        lower_bound : no placement that keeps partial_match has a lower fun (upper_bound, no
              higher fun, when maximizing)
        proven : fun is optimal (it equals the bound)
        gap : percent by which the optimum may lie beyond fun, in units of the lesser of fun and
              the bound; 0.0 when proven, None when no finite percentage holds (a bound <= 0)
        seconds : the call's time
        stopped : callback asked to stop

    Ctrl+C stops the run within a tenth of a second and raises KeyboardInterrupt; no thread of
    the run is left. The GIL is released while the run lasts.

    Differences from scipy.optimize.quadratic_assignment
    ----------------------------------------------------
    - Methods "search" and "proof" instead of "faq" and "2opt"; other names raise ValueError.
    - Arithmetic is exact in integers. Floating-point entries must be whole numbers: NaN,
      infinities and fractions raise ValueError (scale and round them yourself); fun is then a
      float again, as scipy gives it. Complex, string or object entries that are not numbers
      raise TypeError. Entries so large that a sum the methods form could pass 2**62 raise
      ValueError rather than lose exactness.
    - n must be at least 3 (scipy also takes 0, 1 and 2).
    - The default seed is fixed (1), not fresh randomness: the same call gives the same result
      when it ends by maxiter or by the proof (a time limit makes it depend on the machine).
    - The search runs 1 s by default (FAQ stops when it converges); maxiter counts exchanges,
      not Frank-Wolfe iterations, and nit counts exchanges.
    - partial_guess gives the start of either method (scipy: 2opt only); FAQ's P0,
      shuffle_input and tol, and every other unknown key, raise ValueError (scipy warns).
    - partial_guess that contradicts itself or partial_match raises ValueError.
    - The result adds nodes, lower_bound (upper_bound), proven, gap, seconds and stopped.
    - maximize=True negates A; the bound is then an upper bound and is named so.
    """
    if method not in _METHODS:
        raise ValueError(f"method must be one of {', '.join(map(repr, _METHODS))}, not "
                         f"{method!r}")
    options = {} if options is None else dict(options)
    unknown = sorted(set(options) - set(_OPTION_KEYS))
    if unknown:
        raise ValueError(f"unknown option{'s' if len(unknown) > 1 else ''} "
                         f"{', '.join(map(repr, unknown))}; tolvane takes "
                         f"{', '.join(_OPTION_KEYS)}")
    a, b, floating = _problem(A, B)
    n = a.shape[0]
    maximize = options.get("maximize", False)
    if not isinstance(maximize, (bool, np.bool_)):
        raise TypeError(f"maximize must be True or False, not {maximize!r}")
    maximize = bool(maximize)
    fixed = _pairs(options.get("partial_match"), "partial_match", n)
    guess = _pairs(options.get("partial_guess"), "partial_guess", n)
    _check_guess(guess, fixed)
    seed = _seed(options)
    maxiter = _count(options, "maxiter", 1)
    threads = _count(options, "threads", 1, _tolvane.MAX_THREADS)
    callback = options.get("callback")
    if callback is not None and not callable(callback):
        raise TypeError(f"callback must be callable, not {type(callback).__name__}")
    if maximize:
        if a.size and a.min() == _INT64_MIN:
            raise ValueError("A holds -2**63, whose negation (for maximize) is past 64 bits")
        a = -a
    sink = None
    if callback is not None:
        def sink(record):
            return callback(_progress_view(record, maximize, floating))

    if method == "search":
        seconds = _seconds(options, None if maxiter is not None else _DEFAULT_SEARCH_SECONDS)
        run = _tolvane.search(a, b, guess, fixed, seed, maxiter or 0, seconds, threads, sink)
    else:
        if maxiter is not None:
            raise ValueError('maxiter applies to method="search" only')
        seconds = _seconds(options, None)
        run = _tolvane.prove(a, b, guess, fixed, seed, seconds, threads, sink)

    sign = -1 if maximize else 1
    objective, bound = run["objective"], run["bound_objective"]
    result = _result(
        col_ind=np.array(run["placement"], dtype=np.intp),
        fun=_number(sign * objective, floating),
        nit=run["iterations"],
        nodes=run["nodes"],
    )
    result["upper_bound" if maximize else "lower_bound"] = _number(sign * bound, floating)
    result["proven"] = run["proven"]
    result["gap"] = 0.0 if run["proven"] else _gap(objective, bound, maximize)
    result["seconds"] = run["seconds"]
    result["stopped"] = run["stopped"]
    return result


_BOUND_METHODS = ("glb", "eigen", "qpb", "dnn", "best")


def lower_bound(A, B, partial_match=None, method="best", seconds=0.0):
    """A lower bound on sum_ij A[i][j] * B[p[i]][p[j]] over every placement p (that keeps
    partial_match, rows [element, position] counted from 0). An int for integer input, a float
    for floating-point input; the input is taken as quadratic_assignment takes it.

    method: "glb" (Gilmore-Lawler), "eigen" (projected eigenvalue), "qpb" (quadratic
    programming, Frank-Wolfe for up to seconds), "dnn" (the doubly nonnegative relaxation by
    ADMM for up to seconds, at most 64 free elements) or "best", the highest of them: with
    seconds 0 (the default) Gilmore-Lawler's and the eigenvalue bound, the one
    quadratic_assignment reports, and with seconds above 0 also qpb and, where that allows
    twenty of its steps, dnn side by side for that long. eigen, qpb and dnn need A or B symmetric (ValueError otherwise). The call holds
    no GIL and ends within seconds (plus one step of the method); it cannot be interrupted."""
    if method not in _BOUND_METHODS:
        raise ValueError(f"method must be one of {', '.join(_BOUND_METHODS)}, not {method!r}")
    if isinstance(seconds, bool) or not isinstance(seconds, numbers.Real) or \
            not math.isfinite(seconds) or seconds < 0:
        raise ValueError(f"seconds must be a finite number at least 0, not {seconds!r}")
    a, b, floating = _problem(A, B)
    fixed = _pairs(partial_match, "partial_match", a.shape[0])
    return _number(_tolvane.lower_bound(a, b, fixed, method, float(seconds)), floating)


def read_problem(path):
    """(A, B) as int64 arrays from a problem file: tolvane's data file (.dat) or QAPLIB text
    (n, then A, then B), told apart by content. OSError when the file cannot be read,
    ValueError when it is not a problem; the message names the file."""
    a, b, _form = _tolvane.read_problem(os.fsdecode(os.fspath(path)))
    return a, b


def write_problem(path, A, B, form="dat"):
    """Writes A and B to path atomically (a new file renamed over the old one, so the file is
    either wholly the new problem or untouched). form "dat": tolvane's data file (n 3 .. 50,
    entries 0 .. 65535); "qaplib": QAPLIB text (n 3 .. 1000, entries 0 .. 2**31 - 1). Outside
    those, ValueError; OSError when the file cannot be written."""
    if form not in ("dat", "qaplib"):
        raise ValueError(f'form must be "dat" or "qaplib", not {form!r}')
    a, b, _floating = _problem(A, B)
    _tolvane.write_problem(os.fsdecode(os.fspath(path)), a, b, form)
