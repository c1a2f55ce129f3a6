#include "exact/qap_node_bound.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

bool IsSymmetric(const std::vector<std::int64_t>& m, int n) {
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (m[Idx(i) * Idx(n) + Idx(j)] != m[Idx(j) * Idx(n) + Idx(i)]) return false;
    }
  }
  return true;
}

std::vector<std::int64_t> PlusTranspose(const std::vector<std::int64_t>& m, int n) {
  std::vector<std::int64_t> sum(m.size());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      sum[Idx(i) * Idx(n) + Idx(j)] = m[Idx(i) * Idx(n) + Idx(j)] + m[Idx(j) * Idx(n) + Idx(i)];
    }
  }
  return sum;
}

double Magnitude(std::int64_t x) { return std::abs(static_cast<double>(x)); }

}  // namespace

std::int64_t TQapBranchForm::Objective(const std::vector<int>& placement) const {
  std::int64_t sum = 0;
  for (int i = 0; i < Size; ++i) {
    const std::int64_t* rowA = &A[Idx(i) * Idx(Size)];
    const std::int64_t* rowB = &B[Idx(placement[Idx(i)]) * Idx(Size)];
    for (int j = 0; j < Size; ++j) sum += rowA[j] * rowB[placement[Idx(j)]];
  }
  return sum;
}

TQapBranchForm MakeQapBranchForm(const TQapInstance& instance) {
  const int n = instance.Size;
  const std::size_t cells = Idx(n) * Idx(n);
  if (n < 0 || instance.Connections.size() != cells || instance.Distances.size() != cells) {
    throw std::invalid_argument("exact solver: the matrices are not " + std::to_string(n) + " x " +
                                std::to_string(n));
  }
  if (n > 32767) throw std::invalid_argument("exact solver: more than 32767 elements");
  // Every objective, every cost of the bound's assignment problem (at most twice the sum of
  // |C| times the largest |D|, in the symmetrised form) and every dual value of it (at most n
  // such costs) must stay well inside 64 bits.
  // Doubles suffice here: 2^60 leaves ample room below 2^63 for their rounding.
  double sumC = 0, maxD = 0;
  for (const std::int64_t c : instance.Connections) sumC += Magnitude(c);
  for (const std::int64_t d : instance.Distances) maxD = std::max(maxD, Magnitude(d));
  if (sumC * maxD * (2.0 * n + 1.0) > std::ldexp(1.0, 60)) {
    throw std::invalid_argument(
        "exact solver: the entries are too large for exact 64-bit arithmetic (the sum of the "
        "connections times the largest distance times 2n + 1 must stay below 2^60)");
  }
  TQapBranchForm form;
  form.Size = n;
  const bool symmetricC = IsSymmetric(instance.Connections, n);
  const bool symmetricD = IsSymmetric(instance.Distances, n);
  form.A = instance.Connections;
  form.B = instance.Distances;
  if (symmetricD && !symmetricC) {
    form.A = PlusTranspose(instance.Connections, n);
    form.Scale = 2;
  } else if (symmetricC && !symmetricD) {
    form.B = PlusTranspose(instance.Distances, n);
    form.Scale = 2;
  }
  return form;
}

TQapNodeBound::TQapNodeBound(const TQapBranchForm& form)
    : form_(form), n_(form.Size), assignment_(form.Size) {
  const std::size_t n = Idx(n_);
  sortedA_.reserve(n * n);
  sortedB_.reserve(n * n);
  std::vector<int> order;
  for (int i = 0; i < n_; ++i) {
    order.clear();
    for (int j = 0; j < n_; ++j) {
      if (j != i) order.push_back(j);
    }
    const std::int64_t* rowA = &form.A[Idx(i) * n];
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return rowA[x] < rowA[y]; });
    sortedA_.insert(sortedA_.end(), order.begin(), order.end());
    const std::int64_t* rowB = &form.B[Idx(i) * n];
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return rowB[x] > rowB[y]; });
    sortedB_.insert(sortedB_.end(), order.begin(), order.end());
  }
  freeElements_.reserve(n);
  freePositions_.reserve(n);
  fixedElements_.reserve(n);
  elementAt_.resize(n);
  rowsA_.resize(n * n);
  rowsB_.resize(n * n);
  cost_.resize(n * n);
  reduced_.resize(n * n);
  columnOfRow_.resize(n);
  gathered_.resize(2 * n);
  symmetric_ = IsSymmetric(form.A, n_) && IsSymmetric(form.B, n_);
}

std::int64_t TQapNodeBound::Evaluate(const std::int16_t* positionOf) {
  const int n = n_;
  const std::int64_t* a = form_.A.data();
  const std::int64_t* b = form_.B.data();
  freeElements_.clear();
  freePositions_.clear();
  fixedElements_.clear();
  std::fill(elementAt_.begin(), elementAt_.end(), static_cast<std::int16_t>(-1));
  for (int i = 0; i < n; ++i) {
    if (positionOf[i] < 0) {
      freeElements_.push_back(i);
    } else {
      fixedElements_.push_back(i);
      elementAt_[Idx(positionOf[i])] = static_cast<std::int16_t>(i);
    }
  }
  for (int k = 0; k < n; ++k) {
    if (elementAt_[Idx(k)] < 0) freePositions_.push_back(k);
  }
  m_ = static_cast<int>(freeElements_.size());
  const int m = m_;
  const std::size_t stride = Idx(n);

  std::int64_t fixedCost = 0;
  for (const int i : fixedElements_) {
    const std::int64_t* rowA = a + Idx(i) * stride;
    const std::int64_t* rowB = b + Idx(positionOf[i]) * stride;
    for (const int j : fixedElements_) fixedCost += rowA[j] * rowB[positionOf[j]];
  }
  if (m == 0) return fixedCost;

  // The free part of each row, in the presorted orders: A ascending, B descending, so that
  // their dot product is the least scalar product of the two.
  const int width = m - 1;
  for (int r = 0; r < m; ++r) {
    const int i = freeElements_[Idx(r)];
    const int* order = &sortedA_[Idx(i) * Idx(n - 1)];
    const std::int64_t* rowA = a + Idx(i) * stride;
    std::int64_t* out = &rowsA_[Idx(r) * Idx(width)];
    int filled = 0;
    for (int t = 0; t < n - 1 && filled < width; ++t) {
      const int j = order[t];
      if (positionOf[j] < 0) out[filled++] = rowA[j];
    }
  }
  for (int c = 0; c < m; ++c) {
    const int k = freePositions_[Idx(c)];
    const int* order = &sortedB_[Idx(k) * Idx(n - 1)];
    const std::int64_t* rowB = b + Idx(k) * stride;
    std::int64_t* out = &rowsB_[Idx(c) * Idx(width)];
    int filled = 0;
    for (int t = 0; t < n - 1 && filled < width; ++t) {
      const int l = order[t];
      if (elementAt_[Idx(l)] < 0) out[filled++] = rowB[l];
    }
  }
  for (int r = 0; r < m; ++r) {
    const int i = freeElements_[Idx(r)];
    const std::int64_t diagonalA = a[Idx(i) * stride + Idx(i)];
    const std::int64_t* rowA = &rowsA_[Idx(r) * Idx(width)];
    std::int64_t* costRow = &cost_[Idx(r) * Idx(m)];
    for (int c = 0; c < m; ++c) {
      const int k = freePositions_[Idx(c)];
      const std::int64_t* rowB = &rowsB_[Idx(c) * Idx(width)];
      std::int64_t sum = diagonalA * b[Idx(k) * stride + Idx(k)];
      for (int t = 0; t < width; ++t) sum += rowA[t] * rowB[t];
      costRow[c] = sum;
    }
  }
  // The exact cost between each free element and the fixed ones, both directions: with
  // position q's distances to the free positions gathered once per fixed element.
  std::int64_t* out = gathered_.data();
  std::int64_t* in = gathered_.data() + m;
  for (const int j : fixedElements_) {
    const int q = positionOf[j];
    for (int c = 0; c < m; ++c) {
      const int k = freePositions_[Idx(c)];
      out[c] = b[Idx(q) * stride + Idx(k)];
      in[c] = b[Idx(k) * stride + Idx(q)];
    }
    for (int r = 0; r < m; ++r) {
      const int i = freeElements_[Idx(r)];
      const std::int64_t aij = a[Idx(i) * stride + Idx(j)];
      const std::int64_t aji = a[Idx(j) * stride + Idx(i)];
      std::int64_t* costRow = &cost_[Idx(r) * Idx(m)];
      if (symmetric_) {
        if (aij == 0) continue;
        const std::int64_t twice = 2 * aij;
        for (int c = 0; c < m; ++c) costRow[c] += twice * out[c];
      } else {
        if (aij == 0 && aji == 0) continue;
        for (int c = 0; c < m; ++c) costRow[c] += aij * in[c] + aji * out[c];
      }
    }
  }
  return fixedCost + assignment_.Solve(cost_.data(), m, reduced_.data(), columnOfRow_.data());
}

}  // namespace tolvane
