#include "bound/projected_problem.h"

#include <cmath>

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

}  // namespace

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
  reduced.Elements = freeElements;
  reduced.Positions = freePositions;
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

// Columns of [I + yJ; x e^T] with x = -1/sqrt(m), y = -1/(m + sqrt(m)).
Eigen::MatrixXd BasisOrthogonalToOnes(int m) {
  const double root = std::sqrt(static_cast<double>(m));
  const double x = -1.0 / root;
  const double y = -1.0 / (m + root);
  Eigen::MatrixXd v = Eigen::MatrixXd::Constant(m, m - 1, y);
  v.topRows(m - 1).diagonal().array() += 1.0;
  v.row(m - 1).setConstant(x);
  return v;
}

}  // namespace tolvane
