#include "bound/qap_assignment.h"

#include <algorithm>
#include <limits>

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

}  // namespace

TQapAssignment::TQapAssignment(int maxSize) { Reserve(maxSize); }

void TQapAssignment::Reserve(int m) {
  const std::size_t size = Idx(m) + 1;
  if (u_.size() >= size) return;
  u_.resize(size);
  v_.resize(size);
  minSlack_.resize(size);
  rowOf_.resize(size);
  previous_.resize(size);
  used_.resize(size);
  unmatchedRows_.reserve(size);
}

// Hungarian method by shortest augmenting paths with potentials (O(m^3)); leaves the
// reduced costs cost - u - v, all non-negative and zero on the optimal assignment.
std::int64_t TQapAssignment::Solve(const std::int64_t* cost, int m, std::int64_t* reduced,
                                   int* columnOfRow) {
  Reserve(m);
  constexpr std::int64_t kInfinity = std::numeric_limits<std::int64_t>::max() / 4;
  // Start from the row and column reductions and the tight pairs they give, matched
  // greedily; only the rows left unmatched need an augmenting path.
  std::fill(rowOf_.begin(), rowOf_.begin() + m + 1, 0);
  v_[0] = 0;
  for (int i = 1; i <= m; ++i) {
    const std::int64_t* costRow = &cost[Idx(i - 1) * Idx(m)];
    u_[Idx(i)] = *std::min_element(costRow, costRow + m);
  }
  for (int j = 1; j <= m; ++j) {
    std::int64_t low = kInfinity;
    for (int i = 1; i <= m; ++i) {
      low = std::min(low, cost[Idx(i - 1) * Idx(m) + Idx(j - 1)] - u_[Idx(i)]);
    }
    v_[Idx(j)] = low;
  }
  std::vector<char>& rowMatched = used_;
  std::fill(rowMatched.begin(), rowMatched.begin() + m + 1, 0);
  for (int i = 1; i <= m; ++i) {
    const std::int64_t* costRow = &cost[Idx(i - 1) * Idx(m)];
    for (int j = 1; j <= m; ++j) {
      if (rowOf_[Idx(j)] == 0 && costRow[j - 1] - u_[Idx(i)] - v_[Idx(j)] == 0) {
        rowOf_[Idx(j)] = i;
        rowMatched[Idx(i)] = 1;
        break;
      }
    }
  }
  unmatchedRows_.clear();
  for (int i = 1; i <= m; ++i) {
    if (!rowMatched[Idx(i)]) unmatchedRows_.push_back(i);
  }
  for (const int row : unmatchedRows_) {
    rowOf_[0] = row;
    int column = 0;
    std::fill(minSlack_.begin(), minSlack_.begin() + m + 1, kInfinity);
    std::fill(used_.begin(), used_.begin() + m + 1, 0);
    do {
      used_[Idx(column)] = 1;
      const int i = rowOf_[Idx(column)];
      const std::int64_t* costRow = &cost[Idx(i - 1) * Idx(m)];
      const std::int64_t ui = u_[Idx(i)];
      std::int64_t step = kInfinity;
      int next = 0;
      for (int j = 1; j <= m; ++j) {
        if (used_[Idx(j)]) continue;
        const std::int64_t slack = costRow[j - 1] - ui - v_[Idx(j)];
        if (slack < minSlack_[Idx(j)]) {
          minSlack_[Idx(j)] = slack;
          previous_[Idx(j)] = column;
        }
        if (minSlack_[Idx(j)] < step) {
          step = minSlack_[Idx(j)];
          next = j;
        }
      }
      for (int j = 0; j <= m; ++j) {
        if (used_[Idx(j)]) {
          u_[Idx(rowOf_[Idx(j)])] += step;
          v_[Idx(j)] -= step;
        } else {
          minSlack_[Idx(j)] -= step;
        }
      }
      column = next;
    } while (rowOf_[Idx(column)] != 0);
    do {
      const int before = previous_[Idx(column)];
      rowOf_[Idx(column)] = rowOf_[Idx(before)];
      column = before;
    } while (column != 0);
  }
  std::int64_t total = 0;
  for (int j = 1; j <= m; ++j) {
    const int i = rowOf_[Idx(j)];
    total += cost[Idx(i - 1) * Idx(m) + Idx(j - 1)];
    if (columnOfRow != nullptr) columnOfRow[i - 1] = j - 1;
  }
  if (reduced != nullptr) {
    for (int r = 0; r < m; ++r) {
      const std::int64_t ur = u_[Idx(r) + 1];
      for (int c = 0; c < m; ++c) {
        reduced[Idx(r) * Idx(m) + Idx(c)] = cost[Idx(r) * Idx(m) + Idx(c)] - ur - v_[Idx(c) + 1];
      }
    }
  }
  return total;
}

}  // namespace tolvane
