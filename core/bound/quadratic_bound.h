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
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "problem/qap_work_form.h"
#include "run/run_control.h"

namespace tolvane {

struct TQuadraticBoundRun {
  std::optional<std::int64_t> Bound;  // form units; nothing when the form is not symmetric
  int Iterations = 0;
  // With ChildBounds: a bound (form units) on every placement that also puts the r-th free
  // element on the c-th free position (both counted in ascending order), row-major; the
  // lowest value where none is certified. Empty otherwise.
  std::vector<std::int64_t> ChildBounds;
};

// The eigenvectors of the last problems bounded, one per size and side: the children of a
// proof's node that branch on one element share their free elements, those that branch on one
// position their free positions, and a depth-first search comes back to the siblings after
// each subtree, so half of a node's eigensolves are found here. One per thread and problem.
class TQuadraticBoundCache {
 public:
  TQuadraticBoundCache();
  ~TQuadraticBoundCache();
  TQuadraticBoundCache(const TQuadraticBoundCache&) = delete;
  TQuadraticBoundCache& operator=(const TQuadraticBoundCache&) = delete;

  struct TSides;
  TSides& Sides() { return *sides_; }

 private:
  std::unique_ptr<TSides> sides_;
};

struct TQuadraticBoundLimits {
  int MaxIterations = 100000;
  // Each rise of the bound is stored here at once, as an objective of the instance (twice L,
  // the form's Scale divided out and rounded up), never lowering it.
  std::atomic<std::int64_t>* Rising = nullptr;
  // Stop as soon as the bound reaches this (form units), or as soon as the iterate's value,
  // which the bound never exceeds, falls below it: the question is then settled.
  std::int64_t Cutoff = std::numeric_limits<std::int64_t>::max();
  // Also bound every child that puts one more free element on a free position, from the
  // reduced costs of the assignment problem at the best iterate (the quadratic is convex, so
  // its linearisation there stays below it): what a branch and bound needs to drop children
  // without bounding them.
  bool ChildBounds = false;
  TQuadraticBoundCache* Cache = nullptr;  // none: every eigensolve made anew
  // Where to start (row-major, m x m over the free elements and positions in ascending order,
  // doubly stochastic); none or of another size: the barycentre. A child started from its
  // parent's last iterate (ChildStart) needs fewer steps than one from the barycentre.
  const std::vector<double>* Start = nullptr;
  // Receives the last iterate, in the same layout, when given.
  std::vector<double>* Last = nullptr;
};

// The start for the child that puts the r-th free element on the c-th free position, from the
// parent's iterate x (m x m, as above): x without row r and column c, restored to doubly
// stochastic by adding u v^T / (1 - x_rc), u the column and v the row removed. Empty when
// x_rc is so near 1 that the rest carries no information.
std::vector<double> ChildStart(const std::vector<double>& x, int m, int r, int c);

// Bound, in form units, on every placement that keeps element i on position pinned[i] wherever
// that is >= 0 (empty: none), after at most limits.MaxIterations Frank-Wolfe steps or until
// run's time limit or stop flag, whichever comes first. The floating-point terms are rounded
// toward safety with a wide margin, as for the eigenvalue bound. O(m^3) per iteration.
TQuadraticBoundRun QuadraticProgrammingBound(const TQapWorkForm& form,
                                             const std::vector<int>& pinned, TRunControl& run,
                                             const TQuadraticBoundLimits& limits = {});

}  // namespace tolvane
