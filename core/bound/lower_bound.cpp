#include "bound/lower_bound.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "problem/qap_work_form.h"

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

std::vector<std::int64_t> Transposed(const std::vector<std::int64_t>& m, int n) {
  std::vector<std::int64_t> t(m.size());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) t[Idx(j) * Idx(n) + Idx(i)] = m[Idx(i) * Idx(n) + Idx(j)];
  }
  return t;
}

// Row i of m without its diagonal entry, sorted by compare.
template <typename TCompare>
std::vector<std::vector<std::int64_t>> SortedOffDiagonalRows(const std::vector<std::int64_t>& m,
                                                             int n, TCompare compare) {
  std::vector<std::vector<std::int64_t>> rows(Idx(n));
  for (int i = 0; i < n; ++i) {
    std::vector<std::int64_t>& row = rows[Idx(i)];
    for (int j = 0; j < n; ++j) {
      if (j != i) row.push_back(m[Idx(i) * Idx(n) + Idx(j)]);
    }
    std::sort(row.begin(), row.end(), compare);
  }
  return rows;
}

std::int64_t GilmoreLawler(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b,
                           int n) {
  if (n == 0) return 0;
  // The least scalar product of two vectors pairs the ascending order of one with the
  // descending order of the other.
  const auto rowsA = SortedOffDiagonalRows(a, n, std::less<>());
  const auto rowsB = SortedOffDiagonalRows(b, n, std::greater<>());
  std::vector<std::int64_t> cost(Idx(n) * Idx(n));
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      std::int64_t sum = a[Idx(i) * Idx(n) + Idx(i)] * b[Idx(k) * Idx(n) + Idx(k)];
      const auto& rowA = rowsA[Idx(i)];
      const auto& rowB = rowsB[Idx(k)];
      for (std::size_t j = 0; j < rowA.size(); ++j) sum += rowA[j] * rowB[j];
      cost[Idx(i) * Idx(n) + Idx(k)] = sum;
    }
  }
  return SolveAssignment(cost, n);
}

}  // namespace

std::int64_t SolveAssignment(const std::vector<std::int64_t>& cost, int n,
                             std::vector<int>* columnOfRow) {
  if (n < 0 || cost.size() != Idx(n) * Idx(n)) {
    throw std::invalid_argument("assignment: cost matrix is not " + std::to_string(n) + " x " +
                                std::to_string(n));
  }
  // Rows and columns are numbered from 1 here; column 0 is the free root of each augmenting
  // path. rowOf[j] is the row matched to column j, u and v the dual potentials.
  constexpr std::int64_t kInfinity = std::numeric_limits<std::int64_t>::max() / 4;
  const std::size_t size = Idx(n) + 1;
  std::vector<std::int64_t> u(size, 0), v(size, 0), minSlack(size);
  std::vector<int> rowOf(size, 0), previous(size, 0);
  std::vector<bool> used(size);
  for (int row = 1; row <= n; ++row) {
    rowOf[0] = row;
    int column = 0;
    std::fill(minSlack.begin(), minSlack.end(), kInfinity);
    std::fill(used.begin(), used.end(), false);
    do {
      used[Idx(column)] = true;
      const int i = rowOf[Idx(column)];
      std::int64_t step = kInfinity;
      int next = 0;
      for (int j = 1; j <= n; ++j) {
        if (used[Idx(j)]) continue;
        const std::int64_t slack = cost[Idx(i - 1) * Idx(n) + Idx(j - 1)] - u[Idx(i)] - v[Idx(j)];
        if (slack < minSlack[Idx(j)]) {
          minSlack[Idx(j)] = slack;
          previous[Idx(j)] = column;
        }
        if (minSlack[Idx(j)] < step) {
          step = minSlack[Idx(j)];
          next = j;
        }
      }
      for (int j = 0; j <= n; ++j) {
        if (used[Idx(j)]) {
          u[Idx(rowOf[Idx(j)])] += step;
          v[Idx(j)] -= step;
        } else {
          minSlack[Idx(j)] -= step;
        }
      }
      column = next;
    } while (rowOf[Idx(column)] != 0);
    // Flip the augmenting path back to the root.
    do {
      const int before = previous[Idx(column)];
      rowOf[Idx(column)] = rowOf[Idx(before)];
      column = before;
    } while (column != 0);
  }
  std::int64_t total = 0;
  if (columnOfRow != nullptr) columnOfRow->assign(Idx(n), -1);
  for (int j = 1; j <= n; ++j) {
    const int i = rowOf[Idx(j)];
    total += cost[Idx(i - 1) * Idx(n) + Idx(j - 1)];
    if (columnOfRow != nullptr) (*columnOfRow)[Idx(i - 1)] = j - 1;
  }
  return total;
}

std::int64_t GilmoreLawlerBound(const TQapInstance& instance) {
  return GilmoreLawler(instance.Connections, instance.Distances, instance.Size);
}

TResult<std::int64_t, TProblemFault> QapObjectiveLowerBound(const TQapInstance& instance) {
  const auto made = MakeQapWorkForm(instance);
  if (!made) return made.Failure();
  const TQapWorkForm& form = *made;
  const int n = instance.Size;
  std::int64_t bound = GilmoreLawler(instance.Connections, instance.Distances, n);
  bound = std::max(bound, GilmoreLawler(Transposed(instance.Connections, n),
                                        Transposed(instance.Distances, n), n));
  if (form.Scale == 2) {
    // The form's objective is twice the instance's, and the instance's is a whole number.
    const std::int64_t twice = GilmoreLawler(form.A, form.B, n);
    bound = std::max(bound, twice / 2 + (twice % 2 > 0 ? 1 : 0));
  }
  return bound;
}

}  // namespace tolvane
