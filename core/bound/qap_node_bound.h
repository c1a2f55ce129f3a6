// The lower bound the exact solver computes at every node of its search tree: the
// Gilmore-Lawler bound of the subproblem left when some elements are already fixed on
// positions, with the dual values of its assignment problem, whose reduced costs bound every
// child of the node without solving it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "bound/qap_assignment.h"
#include "problem/qap_work_form.h"

namespace tolvane {

inline constexpr std::int64_t kNoBound = std::numeric_limits<std::int64_t>::max();

// Evaluates nodes of one work form; holds the scratch space of one thread.
class TQapNodeBound {
 public:
  explicit TQapNodeBound(const TQapWorkForm& form);

  // Bound, in form units, on every placement that keeps element i on position positionOf[i]
  // wherever positionOf[i] >= 0: the cost among the fixed elements plus the least-cost
  // assignment of the free elements to the free positions, where element i on position k
  // costs its exact cost with the fixed elements and its diagonal term plus the least scalar
  // product of its free row of A with the free row k of B.
  std::int64_t Evaluate(const std::int16_t* positionOf);

  // About the node last evaluated: its free elements and positions (row r and column c of
  // the assignment problem), the reduced cost of putting FreeElement(r) on FreePosition(c)
  // (the bound of that child is at least the node's bound plus it) and the column the
  // optimal assignment gives row r.
  int FreeCount() const { return m_; }
  int FreeElement(int r) const { return freeElements_[Idx(r)]; }
  int FreePosition(int c) const { return freePositions_[Idx(c)]; }
  std::int64_t Reduced(int r, int c) const { return reduced_[Idx(r) * Idx(m_) + Idx(c)]; }
  int AssignedColumn(int r) const { return columnOfRow_[Idx(r)]; }
  // Raises the reduced cost of row r on column c to at least atLeast, when another bound
  // shows that child costs at least the node's bound plus that much.
  void RaiseReduced(int r, int c, std::int64_t atLeast) {
    std::int64_t& reduced = reduced_[Idx(r) * Idx(m_) + Idx(c)];
    reduced = std::max(reduced, atLeast);
  }

 private:
  static std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

  // Lists the free and fixed elements and the free positions.
  void Gather(const std::int16_t* positionOf);
  // The cost among the fixed elements.
  std::int64_t FixedCost(const std::int16_t* positionOf) const;
  // The free part of each free row of A and B, in the presorted orders.
  void FreeRows(const std::int16_t* positionOf);
  // cost_: the diagonal term plus the least scalar product of the free rows.
  void ScalarProducts();
  // Adds to cost_ the exact cost between each free element and the fixed ones.
  void AddFixedInteractions(const std::int16_t* positionOf);

  const TQapWorkForm& form_;
  int n_ = 0;
  int m_ = 0;
  std::vector<int> sortedA_;  // row i: the j != i by ascending A[i][j]
  std::vector<int> sortedB_;  // row k: the l != k by descending B[k][l]
  std::vector<int> freeElements_, freePositions_, fixedElements_;
  std::vector<std::int16_t> elementAt_;
  std::vector<std::int64_t> rowsA_, rowsB_, cost_, reduced_, gathered_;
  TQapAssignment assignment_;
  std::vector<int> columnOfRow_;
};

}  // namespace tolvane
