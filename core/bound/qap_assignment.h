// Least-cost assignment with its dual values: the one assignment solver of the core, for the
// Gilmore-Lawler bound, the exact solver's node bound and the dual ascent.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvane {

// Hungarian method by shortest augmenting paths with potentials, O(m^3), started from the
// row and column reductions and a greedy matching of the pairs they make tight. Holds its
// scratch space, so one object serves many problems of up to the size given.
class TQapAssignment {
 public:
  explicit TQapAssignment(int maxSize = 0);

  // Least total cost of assigning the m rows of the row-major m x m matrix cost to distinct
  // columns. When reduced is given, it receives cost - u - v for the optimal duals u, v
  // (non-negative, zero on the optimal assignment; it may be cost itself); when columnOfRow
  // is given, it receives the column of each row.
  std::int64_t Solve(const std::int64_t* cost, int m, std::int64_t* reduced = nullptr,
                     int* columnOfRow = nullptr);

 private:
  void Reserve(int m);
  std::vector<std::int64_t> u_, v_, minSlack_;
  std::vector<int> rowOf_, previous_, unmatchedRows_;
  std::vector<char> used_;
};

}  // namespace tolvane
