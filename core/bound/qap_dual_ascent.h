// A stronger bound than Gilmore-Lawler for the nodes near the root of the exact solver: the
// dual procedure of Hahn and Grant on the level-1 reformulation-linearisation of the
// subproblem. Every cost of putting free element r on c together with s on d gets its own
// copy; each iteration solves the m^2 small assignment problems over those costs, moves their
// values into the linear costs, solves the assignment problem of the linear costs (its value
// raises the bound), spreads what is left of the linear costs back over the pair costs and
// shares each pair cost evenly with its complement (r on c with s on d against s on d with r
// on c). Each step rewrites the objective of every placement unchanged with non-negative costs
// left over, so the constant collected is a bound, and it never falls from one iteration to
// the next. O(m^5) per iteration and m^4 numbers of memory: worth it where it closes a large
// subtree.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

#include "bound/node_split.h"
#include "bound/qap_assignment.h"
#include "problem/qap_work_form.h"

namespace tolvane {

class TQapDualAscent {
 public:
  explicit TQapDualAscent(const TQapWorkForm& form);

  // Bound, in form units, on every placement that keeps element i on positionOf[i] wherever
  // that is >= 0, after the given number of iterations (at least 1). Stops early once the
  // bound reaches stopAt, or when *cancel turns true (then with the last full iteration's
  // bound, or the fixed elements' cost alone before the first).
  std::int64_t Bound(const std::int16_t* positionOf, int iterations,
                     std::int64_t stopAt = std::numeric_limits<std::int64_t>::max(),
                     const std::atomic<bool>* cancel = nullptr);

 private:
  static std::size_t Idx(int i) { return static_cast<std::size_t>(i); }
  // Cell of the pair cost of r on c with s on d.
  std::size_t At(int r, int c, int s, int d) const {
    const std::size_t m = Idx(m_);
    return ((Idx(r) * m + Idx(c)) * m + Idx(s)) * m + Idx(d);
  }

  // Lists the free and fixed elements and the free positions; returns the cost among the
  // fixed elements.
  std::int64_t Gather(const std::int16_t* positionOf);
  // The pair costs of every two free elements on every two free positions.
  void PairCosts();
  // Solves each pair block's assignment problem, leaves its reduced costs and adds its value
  // to the linear cost of the block; false when *cancel turned true on the way.
  bool MoveBlocksToLinear(const std::atomic<bool>* cancel);
  // Spreads each linear cost over the rows of its pair block (when r is on c, exactly one
  // entry of every row s is used), then shares every pair cost with its complement.
  void SpreadLinearOverPairs();
  void ShareWithComplements();

  const TQapWorkForm& form_;
  int n_ = 0;
  int m_ = 0;  // free elements of the node being bounded
  TQapAssignment assignment_;
  std::vector<std::int64_t> linear_, pair_, sub_;
  TNodeSplit node_;
};

}  // namespace tolvane
