// Least-cost assignment over real-valued costs, for the Frank-Wolfe start: its directions and
// its rounding to a placement are linear assignments of a gradient, which is not integral. (The
// bound's integer solver lies in a room above this one.)
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace tolvane {

// Shortest augmenting paths with row and column potentials (the Hungarian method in the form
// of Jonker and Volgenant), O(m^3) at worst. Each call may start from the column potentials of
// the last call of the same size, which makes the Frank-Wolfe steps, whose costs change little,
// far cheaper than a cold start.
class TLinearAssignment {
 public:
  // The column of each of the m rows of the row-major m x m matrix cost (row stride stride)
  // that minimizes the total cost. warm: start from the last call's column potentials (when
  // that call had the same m). shouldStop is asked between augmenting paths (and within long
  // ones); when it says true the solve ends and returns false, leaving columnOfRow unset.
  bool Solve(const double* cost, int m, std::size_t stride, bool warm,
             std::vector<int>& columnOfRow, const std::function<bool()>& shouldStop = {});

  // Column potentials for the next warm solve of their size in place of the last call's: any
  // values are taken (the row potentials are made to fit them), good ones spare paths.
  void StartFrom(std::vector<double> columnPotentials);

 private:
  int lastSize_ = -1;
  std::vector<double> v_, distance_;  // column potentials; a path's distances
  std::vector<int> rowOf_, columnOf_, through_, columns_;
};

}  // namespace tolvane
