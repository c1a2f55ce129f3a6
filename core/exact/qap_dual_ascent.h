// A stronger node bound than Gilmore-Lawler for the nodes near the root: the dual procedure
// of Hahn and Grant on the level-1 reformulation-linearisation of the subproblem. Every cost
// of putting free element r on c together with s on d gets its own copy; each iteration
// solves the m^2 small assignment problems over those costs, moves their values into the
// linear costs, solves the assignment problem of the linear costs (its value raises the
// bound), spreads what is left of the linear costs back over the pair costs and shares each
// pair cost evenly with its complement (r on c with s on d against s on d with r on c). Each
// step rewrites the objective of every placement unchanged with non-negative costs left over,
// so the constant collected is a bound, and it never falls from one iteration to the next.
// O(m^5) per iteration and m^4 numbers of memory: worth it where it closes a large subtree.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "bound/qap_assignment.h"
#include "exact/qap_node_bound.h"

namespace tolvane {

class TQapDualAscent {
 public:
  explicit TQapDualAscent(const TQapBranchForm& form);

  // Bound, in form units, on every placement that keeps element i on positionOf[i] wherever
  // that is >= 0, after the given number of iterations (at least 1). Stops early once the
  // bound reaches stopAt, or when *cancel turns true (then with the last full iteration's
  // bound, or the fixed elements' cost alone before the first).
  std::int64_t Bound(const std::int16_t* positionOf, int iterations, std::int64_t stopAt = kNoBound,
                     const std::atomic<bool>* cancel = nullptr);

 private:
  static std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

  const TQapBranchForm& form_;
  int n_ = 0;
  TQapAssignment assignment_;
  std::vector<std::int64_t> linear_, pair_, sub_;
  std::vector<int> freeElements_, freePositions_, fixedElements_;
};

}  // namespace tolvane
