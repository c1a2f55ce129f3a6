"""scipy's own tests of quadratic_assignment, loaded from the installed scipy and run against
tolvane. Only the default method name is mapped (scipy's is "faq"). Where a test expects one
method's own local optimum, or one of several optimal placements, or 2-opt's count of
exchanges tried, the test below checks the objective instead; every other test runs as scipy
wrote it."""

import numpy as np
import pytest

import tolvane

theirs = pytest.importorskip("scipy.optimize.tests.test_quadratic_assignment")


def adapted(A, B, method="faq", options=None):
    return tolvane.quadratic_assignment(A, B, method, options)


@pytest.fixture(autouse=True)
def _tolvane_in_place_of_scipy(monkeypatch):
    monkeypatch.setattr(theirs, "quadratic_assignment", adapted)


def objective(A, B, placement):
    A, B, p = np.asarray(A), np.asarray(B), np.asarray(placement)
    return (A * B[np.ix_(p, p)]).sum()


# The Umeyama problems of scipy's test_accuracy_1 and _2 with their optima (the paper's and
# brute force): FAQ stops at 37 and 178, and the minimum 10 is reached by several placements.
UMEYAMA_IVB = ([[0, 3, 4, 2], [0, 0, 1, 2], [1, 0, 0, 1], [0, 0, 1, 0]],
               [[0, 4, 2, 4], [0, 0, 1, 0], [0, 2, 0, 2], [0, 1, 2, 0]])
UMEYAMA_IIIB = ([[0, 5, 8, 6], [5, 0, 5, 1], [8, 5, 0, 2], [6, 1, 2, 0]],
                [[0, 1, 8, 4], [1, 0, 5, 2], [8, 5, 0, 5], [4, 2, 5, 0]])
OPTIMA = [(UMEYAMA_IVB, False, 10), (UMEYAMA_IVB, True, 40),
          (UMEYAMA_IIIB, False, 176), (UMEYAMA_IIIB, True, 286)]


class OptimaInstead:
    def _reaches_the_optima(self, problems):
        for (A, B), maximize, optimum in OPTIMA:
            if (A, B) in problems:
                res = adapted(A, B, self.method, {"rng": 0, "maximize": maximize})
                assert res.fun == optimum == objective(A, B, res.col_ind)
                assert res.proven

    def test_accuracy_1(self):
        self._reaches_the_optima([UMEYAMA_IVB])

    def test_accuracy_2(self):
        self._reaches_the_optima([UMEYAMA_IIIB])


class TestFAQ(OptimaInstead, theirs.TestFAQ):
    pass


class Test2opt(OptimaInstead, theirs.Test2opt):
    def test_partial_guess(self):
        # 2-opt's nit counts the exchanges it tried; here the guess and the match are checked
        # to be taken and the optimum to be kept.
        n = 5
        A, B = np.random.rand(n, n), np.random.rand(n, n)
        res1 = adapted(A, B, self.method, {"rng": 0})
        guess = np.array([np.arange(n), res1.col_ind]).T
        res2 = adapted(A, B, self.method, {"rng": 0, "partial_guess": guess})
        match = guess[[2, 4]]
        res3 = adapted(A, B, self.method,
                       {"rng": 0, "partial_guess": guess, "partial_match": match})
        assert res1.fun == res2.fun == res3.fun == pytest.approx(objective(A, B, res1.col_ind))
        assert list(res3.col_ind[[2, 4]]) == list(match[:, 1])


class TestQAPOnce(theirs.TestQAPOnce):
    pass
