#include "bound/qap_node_bound.h"

#include <algorithm>

namespace tolvane {

TQapNodeBound::TQapNodeBound(const TQapWorkForm& form)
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
}

std::int64_t TQapNodeBound::Evaluate(const std::int16_t* positionOf) {
  Gather(positionOf);
  const std::int64_t fixedCost = FixedCost(positionOf);
  if (m_ == 0) return fixedCost;
  FreeRows(positionOf);
  ScalarProducts();
  AddFixedInteractions(positionOf);
  return fixedCost + assignment_.Solve(cost_.data(), m_, reduced_.data(), columnOfRow_.data());
}

void TQapNodeBound::Gather(const std::int16_t* positionOf) {
  freeElements_.clear();
  freePositions_.clear();
  fixedElements_.clear();
  std::fill(elementAt_.begin(), elementAt_.end(), static_cast<std::int16_t>(-1));
  for (int i = 0; i < n_; ++i) {
    if (positionOf[i] < 0) {
      freeElements_.push_back(i);
    } else {
      fixedElements_.push_back(i);
      elementAt_[Idx(positionOf[i])] = static_cast<std::int16_t>(i);
    }
  }
  for (int k = 0; k < n_; ++k) {
    if (elementAt_[Idx(k)] < 0) freePositions_.push_back(k);
  }
  m_ = static_cast<int>(freeElements_.size());
}

std::int64_t TQapNodeBound::FixedCost(const std::int16_t* positionOf) const {
  const std::size_t stride = Idx(n_);
  std::int64_t cost = 0;
  for (const int i : fixedElements_) {
    const std::int64_t* rowA = form_.A.data() + Idx(i) * stride;
    const std::int64_t* rowB = form_.B.data() + Idx(positionOf[i]) * stride;
    for (const int j : fixedElements_) cost += rowA[j] * rowB[positionOf[j]];
  }
  return cost;
}

// A ascending, B descending, so that the dot product of two rows is their least scalar
// product.
void TQapNodeBound::FreeRows(const std::int16_t* positionOf) {
  const int n = n_;
  const int m = m_;
  const std::size_t stride = Idx(n);
  const int width = m - 1;
  for (int r = 0; r < m; ++r) {
    const int i = freeElements_[Idx(r)];
    const int* order = &sortedA_[Idx(i) * Idx(n - 1)];
    const std::int64_t* rowA = form_.A.data() + Idx(i) * stride;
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
    const std::int64_t* rowB = form_.B.data() + Idx(k) * stride;
    std::int64_t* out = &rowsB_[Idx(c) * Idx(width)];
    int filled = 0;
    for (int t = 0; t < n - 1 && filled < width; ++t) {
      const int l = order[t];
      if (elementAt_[Idx(l)] < 0) out[filled++] = rowB[l];
    }
  }
}

void TQapNodeBound::ScalarProducts() {
  const int m = m_;
  const std::size_t stride = Idx(n_);
  const std::int64_t* a = form_.A.data();
  const std::int64_t* b = form_.B.data();
  const int width = m - 1;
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
}

// Both directions, with position q's distances to the free positions gathered once per fixed
// element; with both matrices symmetric the two directions are one term twice.
void TQapNodeBound::AddFixedInteractions(const std::int16_t* positionOf) {
  const int m = m_;
  const std::size_t stride = Idx(n_);
  const std::int64_t* a = form_.A.data();
  const std::int64_t* b = form_.B.data();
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
      if (form_.Symmetric) {
        if (aij == 0) continue;
        const std::int64_t twice = 2 * aij;
        for (int c = 0; c < m; ++c) costRow[c] += twice * out[c];
      } else {
        if (aij == 0 && aji == 0) continue;
        for (int c = 0; c < m; ++c) costRow[c] += aij * in[c] + aji * out[c];
      }
    }
  }
}

}  // namespace tolvane
