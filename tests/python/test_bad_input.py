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
    ("shapes differ", A, np.ones((5, 5)), "search", None, ValueError, r"same shape.*\(4, 4\).*\(5, 5\)"),
    ("not square", np.ones((3, 4)), np.ones((3, 4)), "search", None, ValueError, "square"),
    ("one dimension", np.ones(9), np.ones(9), "search", None, ValueError, "square 2-D"),
    ("ragged", [[1, 2, 3], [1, 2], [1]], B, "search", None, ValueError, "square 2-D"),
    ("n below 3", np.ones((2, 2)), np.ones((2, 2)), "search", None, ValueError, "at least 3"),
    ("empty", np.ones((0, 0)), np.ones((0, 0)), "search", None, ValueError, "at least 3"),
    ("NaN", np.where(A == 5, np.nan, A), B, "search", None, ValueError, "A holds NaN or infinite"),
    ("infinite", A, np.where(B == 1, np.inf, 0), "proof", None, ValueError, "B holds NaN or infinite"),
    ("fraction", A / 2, B, "search", None, ValueError, "not whole numbers.*0.5"),
    ("fraction in a list", A, [[0, 1, 2, 3]] * 3 + [[0, 1, 2, 3.25]], "search", None, ValueError,
     "not whole numbers"),
    ("complex", A + 1j, B, "search", None, TypeError, "real numbers.*complex"),
    ("strings", np.full((N, N), "1"), B, "search", None, TypeError, "real numbers"),
    ("objects", np.full((N, N), None), B, "search", None, TypeError, "real numbers.*NoneType"),
    ("past 64 bits", np.full((N, N), 2**64, dtype=object), B, "search", None, ValueError,
     "64-bit"),
    ("unsigned past 63 bits", np.full((N, N), 2**63, dtype=np.uint64), B, "search", None,
     ValueError, "64-bit"),
    ("float past 64 bits", np.full((N, N), 1e19), B, "search", None, ValueError, "64-bit"),
    ("too large to count exactly", np.full((N, N), 2**40), np.full((N, N), 2**20), "search", None,
     ValueError, "too large to count exactly"),
    ("too large for the proof", np.full((N, N), 2**40), np.full((N, N), 2**20), "proof", None,
     ValueError, "too large to count exactly"),
    ("maximize past 64 bits", np.full((N, N), -(2**63), dtype=np.int64), B, "search",
     {"maximize": True}, ValueError, "negation"),
    ("method", A, B, "faq", None, ValueError, "method must be one of 'search', 'proof'"),
    ("unknown option", A, B, "search", {"P0": "barycenter"}, ValueError, "unknown option 'P0'"),
    ("match repeats an element", A, B, "search", {"partial_match": pairs([0, 1], [0, 2])},
     ValueError, "partial_match repeats element 0"),
    ("match repeats a position", A, B, "proof", {"partial_match": pairs([0, 1], [2, 1])},
     ValueError, "partial_match repeats position 1"),
    ("match outside", A, B, "search", {"partial_match": pairs([0, 4])}, ValueError,
     r"element 0 with position 4; both must lie in 0 \.\. 3"),
    ("match negative", A, B, "search", {"partial_match": pairs([-1, 0])}, ValueError,
     "must lie in"),
    ("match shape", A, B, "search", {"partial_match": np.arange(6).reshape(2, 3)}, ValueError,
     r"shape \(m, 2\)"),
    ("match floats", A, B, "search", {"partial_match": pairs([0.0, 1.0])}, TypeError,
     "integers"),
    ("match too long", A, B, "search",
     {"partial_match": pairs([0, 0], [1, 1], [2, 2], [3, 3], [0, 0])}, ValueError,
     "5 rows, more than the 4 elements"),
    ("guess repeats an element", A, B, "search", {"partial_guess": pairs([1, 1], [1, 2])},
     ValueError, "partial_guess repeats element 1"),
    ("guess repeats a position", A, B, "search", {"partial_guess": pairs([1, 3], [2, 3])},
     ValueError, "partial_guess repeats position 3"),
    ("guess moves a pinned element", A, B, "search",
     {"partial_match": pairs([0, 1]), "partial_guess": pairs([0, 2])}, ValueError,
     "puts element 0 on position 2, partial_match on position 1"),
    ("guess takes a pinned position", A, B, "proof",
     {"partial_match": pairs([0, 1]), "partial_guess": pairs([3, 1])}, ValueError,
     "which partial_match gives element 0"),
    ("rng and seed", A, B, "search", {"rng": 1, "seed": 2}, ValueError, "not both"),
    ("negative seed", A, B, "search", {"seed": -1}, ValueError, "seed"),
    ("seed of a float", A, B, "search", {"seed": 1.5}, TypeError, "seed"),
    ("maxiter zero", A, B, "search", {"maxiter": 0}, ValueError, "maxiter must be at least 1"),
    ("maxiter for the proof", A, B, "proof", {"maxiter": 10}, ValueError, "search"),
    ("no threads", A, B, "search", {"threads": 0}, ValueError, r"threads must be 1 \.\. 256"),
    ("too many threads", A, B, "proof", {"threads": 257}, ValueError, "threads"),
    ("threads of a string", A, B, "search", {"threads": "2"}, TypeError, "threads must be an int"),
    ("negative seconds", A, B, "search", {"seconds": -1}, ValueError, "seconds"),
    ("NaN seconds", A, B, "proof", {"seconds": float("nan")}, ValueError, "seconds"),
    ("maximize of a string", A, B, "search", {"maximize": "yes"}, TypeError, "maximize"),
    ("callback not callable", A, B, "search", {"callback": 3}, TypeError, "callable"),
]


@pytest.mark.parametrize("A, B, method, options, error, message",
                         [case[1:] for case in CASES], ids=[case[0] for case in CASES])
def test_refused(A, B, method, options, error, message):
    with pytest.raises(error, match=message):
        tolvane.quadratic_assignment(A, B, method, options)


@pytest.mark.parametrize("call, error, message", [
    (lambda: tolvane.lower_bound(A, np.ones((3, 3))), ValueError, "same shape"),
    (lambda: tolvane.lower_bound(A, B, pairs([1, 1], [1, 2])), ValueError, "repeats element 1"),
    (lambda: tolvane.lower_bound(A, B, method="sdp"), ValueError, "method must be one of"),
    (lambda: tolvane.lower_bound(A, B, method="qpb", seconds=-1), ValueError, "seconds"),
    (lambda: tolvane.lower_bound(A, B, seconds=float("inf")), ValueError, "seconds"),
    (lambda: tolvane.write_problem("x", A, B, form="csv"), ValueError, "form must be"),
], ids=["bound shapes", "bound pins", "bound method", "bound seconds", "bound infinite seconds",
        "write form"])
def test_other_calls_refuse(call, error, message):
    with pytest.raises(error, match=message):
        call()
