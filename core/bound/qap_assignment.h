// Least-cost assignment with its dual values: the one assignment solver of the core, for the
// Gilmore-Lawler bound, the exact solver's node bound and the dual ascent.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvane {

// Hungarian method by shortest augmenting paths with potentials, O(m^3), started from the
// row and column reductions and a greedy matching of the pairs they make tight; the paths are
// found as Jonker and Volgenant do, the duals moved once a path is found (Crouse, "On
// implementing 2D rectangular assignment algorithms", 2016). Holds its scratch space, so one
// object serves many problems of up to the size given.
class TQapAssignment {
 public:
  explicit TQapAssignment(int maxSize = 0);

  // Least total cost of assigning the m rows of the row-major m x m matrix cost to distinct
  // columns. When reduced is given, it receives cost - u - v for the optimal duals u, v
  // (non-negative, zero on the optimal assignment; it may be cost itself); when columnOfRow
  // is given, it receives the column of each row.
  std::int64_t Solve(const std::int64_t* cost, int m, std::int64_t* reduced = nullptr,
                     int* columnOfRow = nullptr);

  // The same, started from the column duals and the assignment the last call of the same size
  // left: far fewer augmenting paths when the costs changed little since (as between the steps
  // of Frank-Wolfe). Any costs are solved exactly; after a call of another size, or none, it
  // is Solve.
  std::int64_t SolveFromLast(const std::int64_t* cost, int m, std::int64_t* reduced = nullptr,
                             int* columnOfRow = nullptr);

 private:
  void Reserve(int m);
  void StartFromReductions(const std::int64_t* cost, int m);
  void StartFromLast(const std::int64_t* cost, int m);
  void LowestOfColumns(const std::int64_t* cost, int m);
  std::int64_t Finish(const std::int64_t* cost, int m, std::int64_t* reduced, int* columnOfRow);
  void Augment(const std::int64_t* cost, int m, int row);
  int lastSize_ = -1;
  // Duals of rows and columns; each column's row and each row's column (-1: none).
  std::vector<std::int64_t> u_, v_, distance_;
  std::vector<int> rowOf_, columnOf_, through_, remaining_, reachedRows_, reachedColumns_;
  // The columns a path has not reached, packed (see Augment).
  std::vector<std::int64_t> packedKey_, packedDual_;
  std::vector<int> packedThrough_;
};

}  // namespace tolvane
