// The quadratic programming bound of Anstreicher and Brixius ("A new bound for the quadratic
// assignment problem based on convex quadratic programming", Mathematical Programming 89,
// 2001), solved by Frank-Wolfe. The projected eigenvalue bound's dual (S, T) makes
//   f(X) = tr(A' Y B' Y^T) - tr(S Y Y^T) - tr(T Y^T Y) + tr(S) + tr(T) + linear(X),
// Y = V^T X V, convex over the doubly stochastic matrices X and equal to the objective at every
// permutation; its minimum over them is the bound, at least the eigenvalue bound. Every iterate
// X gives a certified bound f(X) + min over permutations P of <grad f(X), P - X> (one
// assignment problem), so the bound is "anytime": it rises as the iterations go, and any moment
// may stop it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "problem/qap_work_form.h"
#include "run/run_control.h"

namespace tolvane {

struct TQuadraticBoundRun {
  std::optional<std::int64_t> Bound;  // form units; nothing when the form is not symmetric
  int Iterations = 0;
};

// Bound, in form units, on every placement that keeps element i on position pinned[i] wherever
// that is >= 0 (empty: none), after at most maxIterations Frank-Wolfe steps or until run's time
// limit or stop flag, whichever comes first. The floating-point terms are rounded toward safety
// with a wide margin, as for the eigenvalue bound. O(m^3) per iteration.
// When rising is given, each rise of the bound is stored there at once, as an objective of the
// instance (twice L, the form's Scale divided out and rounded up), never lowering it.
TQuadraticBoundRun QuadraticProgrammingBound(const TQapWorkForm& form,
                                             const std::vector<int>& pinned, TRunControl& run,
                                             int maxIterations = 100000,
                                             std::atomic<std::int64_t>* rising = nullptr);

}  // namespace tolvane
