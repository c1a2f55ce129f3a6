"""The start of the search: the ordering rule's placement or the Frank-Wolfe descent on the
relaxation (start="faq", the default of method="faq")."""

import numpy as np
import pytest

import tolvane


def shuffled_graph(n, density, seed):
    """A random graph G and H, G with its nodes shuffled: H[hidden[i], hidden[j]] = G[i, j]."""
    rng = np.random.default_rng(seed)
    upper = np.triu(rng.random((n, n)) < density, 1)
    g = (upper | upper.T).astype(np.int64)
    hidden = rng.permutation(n)
    inverse = np.argsort(hidden)
    return g, g[np.ix_(inverse, inverse)], hidden


def test_the_relaxation_start_lands_on_the_hidden_matching():
    # One exchange of search: what the result shows is where the search began.
    g, h, hidden = shuffled_graph(120, 0.2, 4)
    options = {"maximize": True, "maxiter": 1, "threads": 1}
    for method, start in (("faq", None), ("search", "faq"), ("faq", "faq")):
        res = tolvane.quadratic_assignment(g, h, method, dict(options, start=start))
        assert res.col_ind.tolist() == hidden.tolist(), (method, start)
        assert res.fun == g.sum()
    ordered = tolvane.quadratic_assignment(g, h, "faq", dict(options, start="order"))
    assert ordered.fun < g.sum()


def test_the_relaxation_start_keeps_the_seeds_and_the_float_objective():
    g, h, hidden = shuffled_graph(60, 0.3, 5)
    seeds = np.column_stack([[3, 7, 11], hidden[[3, 7, 11]]])
    res = tolvane.quadratic_assignment(g * 0.5, h, "faq", {
        "maximize": True, "maxiter": 1, "threads": 1, "partial_match": seeds})
    assert res.col_ind[[3, 7, 11]].tolist() == hidden[[3, 7, 11]].tolist()
    assert res.fun == pytest.approx(0.5 * g.sum())


def test_a_start_of_the_callers_comes_first():
    # P0 and partial_guess are the start under method="faq"; the relaxation does not replace
    # them, and asking for both is refused.
    g, h, hidden = shuffled_graph(40, 0.3, 6)
    guess = np.column_stack([np.arange(40), np.roll(hidden, 1)])
    res = tolvane.quadratic_assignment(g, h, "faq", {"maximize": True, "maxiter": 1,
                                                     "partial_guess": guess})
    assert (res.col_ind != hidden).sum() >= 38


@pytest.mark.parametrize("method, options, message", [
    ("search", {"start": "random"}, 'start must be "order" or "faq", not \'random\''),
    ("proof", {"start": "faq"}, 'start applies to the search, not to method="proof"'),
    ("faq", {"start": "faq", "partial_guess": [[0, 1]]}, "not two of them"),
    ("faq", {"start": "faq", "P0": "randomized"}, "not two of them"),
])
def test_start_refuses(method, options, message):
    with pytest.raises(ValueError, match=message):
        tolvane.quadratic_assignment(np.ones((5, 5)), np.ones((5, 5)), method, options)


def test_a_callback_stops_the_descent():
    # The descent reports as the search does: a callback that asks to stop at once ends it
    # before its first step, and the search after it, on the ordering rule's placement.
    g, h, hidden = shuffled_graph(300, 0.1, 7)
    heard = []

    def stop(progress):
        heard.append(progress)
        return True

    res = tolvane.quadratic_assignment(g, h, "faq", {"maximize": True, "callback": stop,
                                                     "threads": 1})
    assert res.stopped and res.nit == 0
    assert heard and heard[0]["stage"] == "search"
    ordered = tolvane.quadratic_assignment(g, h, "faq", {
        "maximize": True, "callback": lambda progress: True, "threads": 1, "start": "order"})
    assert res.col_ind.tolist() == ordered.col_ind.tolist()
