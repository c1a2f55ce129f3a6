#include "bound/qap_assignment.h"

#include <algorithm>
#include <limits>

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

constexpr std::int64_t kInfinity = std::numeric_limits<std::int64_t>::max() / 4;

}  // namespace

TQapAssignment::TQapAssignment(int maxSize) { Reserve(maxSize); }

void TQapAssignment::Reserve(int m) {
  const std::size_t size = Idx(std::max(m, 1));
  if (u_.size() >= size) return;
  for (auto* values : {&u_, &v_, &distance_, &packedKey_, &packedDual_}) {
    values->resize(size);
  }
  for (auto* indices : {&rowOf_, &columnOf_, &through_, &packedThrough_, &remaining_, &reachedRows_,
                        &reachedColumns_}) {
    indices->resize(size);
  }
}

// Duals from the row and column reductions, and the tight pairs they give matched greedily.
void TQapAssignment::StartFromReductions(const std::int64_t* cost, int m) {
  for (int i = 0; i < m; ++i) {
    const std::int64_t* costRow = &cost[Idx(i) * Idx(m)];
    u_[Idx(i)] = *std::min_element(costRow, costRow + m);
  }
  LowestOfColumns(cost, m);
  std::fill(rowOf_.begin(), rowOf_.begin() + m, -1);
  std::fill(columnOf_.begin(), columnOf_.begin() + m, -1);
  for (int i = 0; i < m; ++i) {
    const std::int64_t* costRow = &cost[Idx(i) * Idx(m)];
    for (int j = 0; j < m; ++j) {
      if (rowOf_[Idx(j)] < 0 && costRow[j] - u_[Idx(i)] - v_[Idx(j)] == 0) {
        rowOf_[Idx(j)] = i;
        columnOf_[Idx(i)] = j;
        break;
      }
    }
  }
}

// The last call's column duals, the row duals they allow and the columns raised to meet them
// (feasible whatever the costs); the last assignment's pairs kept where still tight, then the
// other tight pairs matched greedily.
void TQapAssignment::StartFromLast(const std::int64_t* cost, int m) {
  // Shifted so that the least is zero: duals do not drift over many calls.
  const std::int64_t shift = *std::min_element(v_.begin(), v_.begin() + m);
  for (int j = 0; j < m; ++j) v_[Idx(j)] -= shift;
  for (int i = 0; i < m; ++i) {
    const std::int64_t* costRow = &cost[Idx(i) * Idx(m)];
    std::int64_t low = kInfinity;
    for (int j = 0; j < m; ++j) low = std::min(low, costRow[j] - v_[Idx(j)]);
    u_[Idx(i)] = low;
  }
  LowestOfColumns(cost, m);
  const auto tight = [&](int i, int j) {
    return cost[Idx(i) * Idx(m) + Idx(j)] - u_[Idx(i)] - v_[Idx(j)] == 0;
  };
  std::fill(columnOf_.begin(), columnOf_.begin() + m, -1);
  for (int j = 0; j < m; ++j) {
    const int i = rowOf_[Idx(j)];
    if (i >= 0 && tight(i, j)) {
      columnOf_[Idx(i)] = j;
    } else {
      rowOf_[Idx(j)] = -1;
    }
  }
  for (int i = 0; i < m; ++i) {
    if (columnOf_[Idx(i)] >= 0) continue;
    for (int j = 0; j < m; ++j) {
      if (rowOf_[Idx(j)] < 0 && tight(i, j)) {
        rowOf_[Idx(j)] = i;
        columnOf_[Idx(i)] = j;
        break;
      }
    }
  }
}

// v_j = least cost_ij - u_i, row by row.
void TQapAssignment::LowestOfColumns(const std::int64_t* cost, int m) {
  std::fill(v_.begin(), v_.begin() + m, kInfinity);
  for (int i = 0; i < m; ++i) {
    const std::int64_t* costRow = &cost[Idx(i) * Idx(m)];
    const std::int64_t ui = u_[Idx(i)];
    for (int j = 0; j < m; ++j) v_[Idx(j)] = std::min(v_[Idx(j)], costRow[j] - ui);
  }
}

std::int64_t TQapAssignment::Solve(const std::int64_t* cost, int m, std::int64_t* reduced,
                                   int* columnOfRow) {
  Reserve(m);
  StartFromReductions(cost, m);
  return Finish(cost, m, reduced, columnOfRow);
}

std::int64_t TQapAssignment::SolveFromLast(const std::int64_t* cost, int m, std::int64_t* reduced,
                                           int* columnOfRow) {
  if (m != lastSize_ || m == 0) return Solve(cost, m, reduced, columnOfRow);
  StartFromLast(cost, m);
  return Finish(cost, m, reduced, columnOfRow);
}

// A shortest path by reduced costs from an unmatched row to an unmatched column, grown as in
// Dijkstra's method (ties go to an unmatched column, which ends the path); then the duals of
// the rows and columns it reached are moved so that the path is tight, and it is flipped. The
// columns not reached yet are kept packed with their keys, twice the distance plus one for a
// matched column (so that the least key breaks ties as wanted), their doubled duals and last
// rows: the scan reads them in order, gathers only the costs and needs no branch.
void TQapAssignment::Augment(const std::int64_t* cost, int m, int row) {
  int left = m;
  for (int j = 0; j < m; ++j) {
    remaining_[Idx(j)] = j;
    packedKey_[Idx(j)] = kInfinity;
    packedDual_[Idx(j)] = 2 * v_[Idx(j)] - (rowOf_[Idx(j)] < 0 ? 0 : 1);
  }
  int rows = 0, columns = 0;
  std::int64_t reach = 0;
  int i = row, end = -1;
  while (end < 0) {
    reachedRows_[Idx(rows++)] = i;
    const std::int64_t* costRow = &cost[Idx(i) * Idx(m)];
    const std::int64_t base = 2 * (reach - u_[Idx(i)]);
    std::int64_t lowest = kInfinity;
    int lowestAt = 0;
    for (int k = 0; k < left; ++k) {
      const std::int64_t through = base + 2 * costRow[remaining_[Idx(k)]] - packedDual_[Idx(k)];
      const std::int64_t old = packedKey_[Idx(k)];
      const bool nearer = through < old;
      const std::int64_t key = nearer ? through : old;
      packedKey_[Idx(k)] = key;
      packedThrough_[Idx(k)] = nearer ? i : packedThrough_[Idx(k)];
      lowestAt = key < lowest ? k : lowestAt;
      lowest = key < lowest ? key : lowest;
    }
    reach = lowest >> 1;
    const int j = remaining_[Idx(lowestAt)];
    distance_[Idx(j)] = reach;
    through_[Idx(j)] = packedThrough_[Idx(lowestAt)];
    reachedColumns_[Idx(columns++)] = j;
    --left;
    remaining_[Idx(lowestAt)] = remaining_[Idx(left)];
    packedKey_[Idx(lowestAt)] = packedKey_[Idx(left)];
    packedDual_[Idx(lowestAt)] = packedDual_[Idx(left)];
    packedThrough_[Idx(lowestAt)] = packedThrough_[Idx(left)];
    if (rowOf_[Idx(j)] < 0) {
      end = j;
    } else {
      i = rowOf_[Idx(j)];
    }
  }
  u_[Idx(row)] += reach;
  for (int k = 1; k < rows; ++k) {
    const int r = reachedRows_[Idx(k)];
    u_[Idx(r)] += reach - distance_[Idx(columnOf_[Idx(r)])];
  }
  for (int k = 0; k < columns; ++k) {
    const int c = reachedColumns_[Idx(k)];
    v_[Idx(c)] -= reach - distance_[Idx(c)];
  }
  for (int j = end;;) {
    const int r = through_[Idx(j)];
    rowOf_[Idx(j)] = r;
    std::swap(columnOf_[Idx(r)], j);
    if (r == row) break;
  }
}

// From a start whose duals are feasible and whose pairs are tight, a path for every row left
// unmatched; leaves the reduced costs cost - u - v, all non-negative and zero on the optimal
// assignment.
std::int64_t TQapAssignment::Finish(const std::int64_t* cost, int m, std::int64_t* reduced,
                                    int* columnOfRow) {
  lastSize_ = m;
  for (int i = 0; i < m; ++i) {
    if (columnOf_[Idx(i)] < 0) Augment(cost, m, i);
  }
  std::int64_t total = 0;
  for (int i = 0; i < m; ++i) {
    const int j = columnOf_[Idx(i)];
    total += cost[Idx(i) * Idx(m) + Idx(j)];
    if (columnOfRow != nullptr) columnOfRow[i] = j;
  }
  if (reduced != nullptr) {
    for (int r = 0; r < m; ++r) {
      const std::int64_t ur = u_[Idx(r)];
      for (int c = 0; c < m; ++c) {
        reduced[Idx(r) * Idx(m) + Idx(c)] = cost[Idx(r) * Idx(m) + Idx(c)] - ur - v_[Idx(c)];
      }
    }
  }
  return total;
}

}  // namespace tolvane
