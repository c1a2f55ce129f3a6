// The pieces the projected eigenvalue bound and the quadratic programming bound share: the
// problem left when the pinned elements are placed, and the basis of the vectors orthogonal to
// e that the projection of Hadley, Rendl and Wolkowicz uses.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

#include "problem/qap_work_form.h"

namespace tolvane {

// What is left of the problem when the pinned elements are placed: the free elements' and
// positions' matrices without their diagonals, their exact row sums, the linear cost of each
// free element on each free position (diagonal terms and the exact cost with the pinned
// elements) and the pinned elements' cost among themselves. The form must be symmetric.
struct TReducedProblem {
  int Size = 0;
  std::vector<int> Elements, Positions;  // the free ones, ascending
  Eigen::MatrixXd A, B;
  std::vector<std::int64_t> RowA, RowB;  // row sums of A and B, exact
  std::vector<std::int64_t> Linear;      // row-major Size x Size
  std::int64_t Constant = 0;
};

TReducedProblem Reduce(const TQapWorkForm& form, const std::vector<int>& pinned);

// An orthonormal basis (m x (m - 1)) of the vectors of length m >= 2 orthogonal to e.
Eigen::MatrixXd BasisOrthogonalToOnes(int m);

}  // namespace tolvane
