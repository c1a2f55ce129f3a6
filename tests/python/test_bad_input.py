"""Every input the module refuses gets a ValueError or TypeError that names the fault, never a
crash or a wrong answer."""

import numpy as np
import pytest

import tolvane

N = 4
A = np.arange(N * N).reshape(N, N)
B = np.ones((N, N), dtype=int)


def pairs(*rows):
    return np.array(rows).reshape(-1, 2)


# id, A, B, method, options, exception, message
CASES = [
    ("shapes differ", A, np.ones((5, 5)), "search", None, ValueError,
     r"equal size, not \(4, 4\) and \(5, 5\)"),
    ("not square", np.ones((3, 3)), np.ones((3, 4)), "search", None, ValueError,
     r"`B` must be square, not of shape \(3, 4\)"),
    ("one dimension", np.ones(9), np.ones(9), "search", None, ValueError,
     r"exactly two dimensions, not shapes \(9,\)"),
    ("ragged", [[1, 2, 3], [1, 2], [1]], B, "search", None, ValueError, "`A` must be a 2-D"),
    ("NaN", np.where(A == 5, np.nan, A), B, "search", None, ValueError, "A holds NaN or infinite"),
    ("infinite", A, np.where(B == 1, np.inf, 0), "proof", None, ValueError, "B holds NaN or infinite"),
    ("complex", A + 1j, B, "search", None, TypeError, "real numbers.*complex"),
    ("strings", np.full((N, N), "1"), B, "search", None, TypeError, "real numbers"),
    ("objects", np.full((N, N), None), B, "search", None, TypeError, "real numbers.*NoneType"),
    ("past 64 bits", np.full((N, N), 2**64, dtype=object), B, "search", None, ValueError,
     "64-bit"),
    ("unsigned past 63 bits", np.full((N, N), 2**63, dtype=np.uint64), B, "search", None,
     ValueError, "64-bit"),
    ("too large to count exactly", np.full((N, N), 2**40), np.full((N, N), 2**20), "search", None,
     ValueError, "too large to count exactly"),
    ("too large for the proof", np.full((N, N), 2**40), np.full((N, N), 2**20), "proof", None,
     ValueError, "too large to count exactly"),
    ("maximize past 64 bits", np.full((N, N), -(2**63), dtype=np.int64), B, "search",
     {"maximize": True}, ValueError, "negation"),
    ("method", A, B, "FAQ", None, ValueError,
     "method must be one of 'search', 'proof', 'faq', '2opt'"),
    ("match repeats an element", A, B, "search", {"partial_match": pairs([0, 1], [0, 2])},
     ValueError, "`partial_match` column entries must be unique: element 0 twice"),
    ("match repeats a position", A, B, "proof", {"partial_match": pairs([0, 1], [2, 1])},
     ValueError, "`partial_match` column entries must be unique: position 1 twice"),
    ("match outside", A, B, "search", {"partial_match": pairs([0, 4])}, ValueError,
     "less than number of nodes 4: element 0 with position 4"),
    ("match negative", A, B, "search", {"partial_match": pairs([-1, 0])}, ValueError,
     "only positive indices or 0, not -1"),
    ("match of three columns", A, B, "search", {"partial_match": np.arange(6).reshape(2, 3)},
     ValueError, r"two columns.*\(2, 3\)"),
    ("match of three dimensions", A, B, "search", {"partial_match": np.zeros((2, 2, 2))},
     ValueError, "exactly two dimensions"),
    ("match of fractions", A, B, "search", {"partial_match": pairs([0.5, 1.0])}, ValueError,
     "whole numbers"),
    ("match of strings", A, B, "search", {"partial_match": pairs(["0", "1"])}, TypeError,
     "integers"),
    ("match too long", A, B, "search",
     {"partial_match": pairs([0, 0], [1, 1], [2, 2], [3, 3], [0, 0])}, ValueError,
     r"only as many seeds as there are nodes \(4\), not 5"),
    ("guess repeats an element", A, B, "search", {"partial_guess": pairs([1, 1], [1, 2])},
     ValueError, "`partial_guess` column entries must be unique: element 1"),
    ("guess repeats a position", A, B, "search", {"partial_guess": pairs([1, 3], [2, 3])},
     ValueError, "`partial_guess` column entries must be unique: position 3"),
    ("P0 of another name", A, B, "faq", {"P0": "random"}, ValueError, "Invalid 'P0' parameter"),
    ("P0 of the wrong size", A, B, "faq", {"P0": np.eye(4), "partial_match": pairs([0, 0])},
     ValueError, r"m'=n-m = 3, not \(4, 4\)"),
    ("P0 not doubly stochastic", A, B, "faq", {"P0": np.full((N, N), 0.3)}, ValueError,
     "doubly stochastic"),
    ("P0 negative", A, B, "faq", {"P0": 1.5 * np.eye(N) - (1 - np.eye(N)) / 6}, ValueError,
     "doubly stochastic"),
    ("P0 beside a guess", A, B, "search",
     {"P0": "randomized", "partial_guess": pairs([0, 0])}, ValueError, "not both"),
    ("tol not positive", A, B, "faq", {"tol": 0}, ValueError, "'tol' must be a positive float"),
    ("tol of a string", A, B, "faq", {"tol": "small"}, TypeError, "'tol' must be a number"),
    ("guess moves a pinned element", A, B, "search",
     {"partial_match": pairs([0, 1]), "partial_guess": pairs([0, 2])}, ValueError,
     "puts element 0 on position 2, partial_match on position 1"),
    ("guess takes a pinned position", A, B, "proof",
     {"partial_match": pairs([0, 1]), "partial_guess": pairs([3, 1])}, ValueError,
     "which partial_match gives element 0"),
    ("rng and seed", A, B, "search", {"rng": 1, "seed": 2}, ValueError, "not both"),
    ("negative seed", A, B, "search", {"seed": -1}, ValueError, "seed"),
    ("seed of a float", A, B, "search", {"seed": 1.5}, TypeError, "seed"),
    ("maxiter zero", A, B, "search", {"maxiter": 0}, ValueError,
     "'maxiter' must be a positive integer, not 0"),
    ("maxiter of a float", A, B, "faq", {"maxiter": 1.5}, TypeError, "'maxiter' must be an int"),
    ("maxiter for the proof", A, B, "proof", {"maxiter": 10}, ValueError, "search"),
    ("no threads", A, B, "search", {"threads": 0}, ValueError, r"threads must be 1 \.\. 256"),
    ("too many threads", A, B, "proof", {"threads": 257}, ValueError, "threads"),
    ("threads of a string", A, B, "search", {"threads": "2"}, TypeError, "threads must be an int"),
    ("negative seconds", A, B, "search", {"seconds": -1}, ValueError, "seconds"),
    ("NaN seconds", A, B, "proof", {"seconds": float("nan")}, ValueError, "seconds"),
    ("callback not callable", A, B, "search", {"callback": 3}, TypeError, "callable"),
]


@pytest.mark.parametrize("A, B, method, options, error, message",
                         [case[1:] for case in CASES], ids=[case[0] for case in CASES])
def test_refused(A, B, method, options, error, message):
    with pytest.raises(error, match=message):
        tolvane.quadratic_assignment(A, B, method, options)


@pytest.mark.parametrize("call, error, message", [
    (lambda: tolvane.lower_bound(A, np.ones((3, 3))), ValueError, "equal size"),
    (lambda: tolvane.lower_bound(A, B, pairs([1, 1], [1, 2])), ValueError, "element 1 twice"),
    (lambda: tolvane.lower_bound(np.eye(2), np.eye(2)), ValueError, "at least 3"),
    (lambda: tolvane.write_problem("x", A / 3, B), ValueError, "whole numbers"),
    (lambda: tolvane.lower_bound(A, B, method="sdp"), ValueError, "method must be one of"),
    (lambda: tolvane.lower_bound(A, B, method="qpb", seconds=-1), ValueError, "seconds"),
    (lambda: tolvane.lower_bound(A, B, seconds=float("inf")), ValueError, "seconds"),
    (lambda: tolvane.write_problem("x", A, B, form="csv"), ValueError, "form must be"),
], ids=["bound shapes", "bound pins", "bound of n = 2", "write fractions", "bound method", "bound seconds", "bound infinite seconds",
        "write form"])
def test_other_calls_refuse(call, error, message):
    with pytest.raises(error, match=message):
        call()
