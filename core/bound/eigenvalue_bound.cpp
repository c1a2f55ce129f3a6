#include "bound/eigenvalue_bound.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <functional>

#include "bound/projected_problem.h"
#include "bound/qap_assignment.h"

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// The least scalar product of two sets of numbers: one ascending against the other descending.
long double LeastScalarProduct(Eigen::VectorXd x, Eigen::VectorXd y) {
  std::sort(x.data(), x.data() + x.size());
  std::sort(y.data(), y.data() + y.size(), std::greater<>());
  long double sum = 0;
  for (Eigen::Index k = 0; k < x.size(); ++k) {
    sum += static_cast<long double>(x[k]) * static_cast<long double>(y[k]);
  }
  return sum;
}

Eigen::VectorXd Eigenvalues(const Eigen::MatrixXd& m) {
  return Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(m, Eigen::EigenvaluesOnly).eigenvalues();
}

__extension__ using TWide = __int128;

// a * b / m rounded down, exactly, for the assignment costs.
std::int64_t FloorProductOver(std::int64_t a, std::int64_t b, int m) {
  const TWide product = static_cast<TWide>(a) * b;
  TWide quotient = product / m;
  if (product % m != 0 && product < 0) --quotient;
  return static_cast<std::int64_t>(quotient);
}

}  // namespace

std::optional<std::int64_t> ProjectedEigenvalueBound(const TQapWorkForm& form,
                                                     const std::vector<int>& pinned) {
  if (!form.Symmetric) return std::nullopt;
  const TReducedProblem reduced = Reduce(form, pinned);
  const int m = reduced.Size;
  if (m == 0) return reduced.Constant;
  if (m == 1) return reduced.Constant + reduced.Linear[0];

  // The eigenvalue term.
  const Eigen::MatrixXd v = BasisOrthogonalToOnes(m);
  const Eigen::MatrixXd projectedA = v.transpose() * reduced.A * v;
  const Eigen::MatrixXd projectedB = v.transpose() * reduced.B * v;
  const long double spectral = LeastScalarProduct(Eigenvalues(projectedA), Eigenvalues(projectedB));

  // The assignment term: linear costs plus 2 r_A[r] r_B[c] / m, rounded down (a lower cost
  // keeps the bound valid), and the constant s_A s_B / m^2.
  const std::vector<std::int64_t>& rowA = reduced.RowA;
  const std::vector<std::int64_t>& rowB = reduced.RowB;
  std::vector<std::int64_t> cost(reduced.Linear);
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      cost[Idx(r) * Idx(m) + Idx(c)] += FloorProductOver(2 * rowA[Idx(r)], rowB[Idx(c)], m);
    }
  }
  const std::int64_t assignment = TQapAssignment(m).Solve(cost.data(), m);
  long double sumA = 0, sumB = 0;
  for (int r = 0; r < m; ++r) {
    sumA += static_cast<long double>(rowA[Idx(r)]);
    sumB += static_cast<long double>(rowB[Idx(r)]);
  }
  const long double mean = sumA * sumB / (static_cast<long double>(m) * m);

  // Rounded toward safety: the floating-point terms lose at most a tiny fraction of their
  // scale, ||A|| ||B|| m for the eigenvalues and the constant itself.
  const long double scale =
      static_cast<long double>(reduced.A.norm()) * static_cast<long double>(reduced.B.norm()) * m +
      std::fabs(mean) + std::fabs(spectral);
  const long double margin = 1e-10L * scale + 1;
  // Objectives are whole numbers: the least one at or above the real bound. The terms stay
  // within the range rule's reach, far inside what a long double holds exactly enough.
  const long double value = std::ceil(spectral - mean - margin);
  // Far below every objective (which lies within the range rule's reach): of no use, and
  // perhaps outside 64 bits.
  if (value < -kMaxQapReach) return std::nullopt;
  return reduced.Constant + assignment + static_cast<std::int64_t>(value);
}

}  // namespace tolvane
