#include "bound/eigenvalue_bound.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <functional>

#include "bound/qap_assignment.h"

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// What is left of the problem when the pinned elements are placed: the free elements' and
// positions' matrices without their diagonals, the linear cost of each free element on each
// free position (diagonal terms and the exact cost with the pinned elements) and the pinned
// elements' cost among themselves.
struct TReducedProblem {
  int Size = 0;
  Eigen::MatrixXd A, B;
  std::vector<std::int64_t> RowA, RowB;  // row sums of A and B, exact
  std::vector<std::int64_t> Linear;      // row-major Size x Size
  std::int64_t Constant = 0;
};

TReducedProblem Reduce(const TQapWorkForm& form, const std::vector<int>& pinned) {
  const int n = form.Size;
  const auto a = [&](int i, int j) { return form.A[Idx(i) * Idx(n) + Idx(j)]; };
  const auto b = [&](int k, int l) { return form.B[Idx(k) * Idx(n) + Idx(l)]; };
  std::vector<int> freeElements, fixedElements, freePositions;
  std::vector<char> taken(Idx(n), 0);
  for (int i = 0; i < n; ++i) {
    const int position = pinned.empty() ? -1 : pinned[Idx(i)];
    if (position < 0) {
      freeElements.push_back(i);
    } else {
      fixedElements.push_back(i);
      taken[Idx(position)] = 1;
    }
  }
  for (int k = 0; k < n; ++k) {
    if (!taken[Idx(k)]) freePositions.push_back(k);
  }
  TReducedProblem reduced;
  const int m = static_cast<int>(freeElements.size());
  reduced.Size = m;
  for (const int e : fixedElements) {
    for (const int f : fixedElements)
      reduced.Constant += a(e, f) * b(pinned[Idx(e)], pinned[Idx(f)]);
  }
  reduced.A.resize(m, m);
  reduced.B.resize(m, m);
  reduced.Linear.assign(Idx(m) * Idx(m), 0);
  reduced.RowA.assign(Idx(m), 0);
  reduced.RowB.assign(Idx(m), 0);
  for (int r = 0; r < m; ++r) {
    for (int s = 0; s < m; ++s) {
      const int i = freeElements[Idx(r)], j = freeElements[Idx(s)];
      const int k = freePositions[Idx(r)], l = freePositions[Idx(s)];
      const std::int64_t x = r == s ? 0 : a(i, j);
      const std::int64_t y = r == s ? 0 : b(k, l);
      reduced.A(r, s) = static_cast<double>(x);
      reduced.B(r, s) = static_cast<double>(y);
      reduced.RowA[Idx(r)] += x;
      reduced.RowB[Idx(r)] += y;
    }
  }
  for (int r = 0; r < m; ++r) {
    const int i = freeElements[Idx(r)];
    for (int c = 0; c < m; ++c) {
      const int k = freePositions[Idx(c)];
      std::int64_t cost = a(i, i) * b(k, k);
      // Both directions of every connection with a pinned element (the form is symmetric).
      for (const int e : fixedElements) cost += 2 * a(i, e) * b(k, pinned[Idx(e)]);
      reduced.Linear[Idx(r) * Idx(m) + Idx(c)] = cost;
    }
  }
  return reduced;
}

// An orthonormal basis of the vectors of length m orthogonal to e (m >= 2): columns of
// [I + yJ; x e^T] with x = -1/sqrt(m), y = -1/(m + sqrt(m)).
Eigen::MatrixXd BasisOrthogonalToOnes(int m) {
  const double root = std::sqrt(static_cast<double>(m));
  const double x = -1.0 / root;
  const double y = -1.0 / (m + root);
  Eigen::MatrixXd v = Eigen::MatrixXd::Constant(m, m - 1, y);
  v.topRows(m - 1).diagonal().array() += 1.0;
  v.row(m - 1).setConstant(x);
  return v;
}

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
