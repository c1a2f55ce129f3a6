#include "problem/placement.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>

namespace tolvane {
namespace {

__extension__ using TWide = __int128;

}  // namespace

void SumRows(TWorkMatrix& matrix, int n) {
  for (int i = 1; i <= n; ++i) {
    std::uint32_t sum = 0;
    for (int j = 1; j <= n; ++j) sum += matrix[i].Values[static_cast<std::size_t>(j)];
    matrix[i].RowSum = sum;
  }
}

void SortRows(TWorkMatrix& matrix, int n, TSortDirection direction) {
  auto first = matrix.Rows.begin() + 1;
  auto last = first + n;
  if (direction == TSortDirection::Ascending) {
    std::stable_sort(first, last,
                     [](const TMatrixRow& a, const TMatrixRow& b) { return a.RowSum < b.RowSum; });
  } else {
    std::stable_sort(first, last,
                     [](const TMatrixRow& a, const TMatrixRow& b) { return a.RowSum > b.RowSum; });
  }
}

double HalfProductSum(const TWorkMatrix& c, const TWorkMatrix& d, int n) {
  // 50 * 50 products of at most 65535^2 stay below 2^44, so the sum is exact in 64 bits and
  // twice L fits a double's mantissa; halving it is exact too.
  std::uint64_t sum = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      const auto col = static_cast<std::size_t>(j);
      sum += static_cast<std::uint64_t>(c[i].Values[col]) * d[i].Values[col];
    }
  }
  return 0.5 * static_cast<double>(sum);
}

void PermuteColumnsByIds(TWorkMatrix& matrix, int n) {
  for (int k = 1; k <= n; ++k) {
    auto& values = matrix[k].Values;
    const auto old = values;
    for (int l = 1; l <= n; ++l) {
      values[static_cast<std::size_t>(l)] = old[matrix[l].Id];
    }
  }
}

namespace {

// Rows 1 .. n of matrix by RowSum, stably (equal sums keep their order): the order of their
// numbers. An insertion sort of at most 50 numbers needs no memory beyond the array, where a
// stable sort of the 108-byte rows themselves would allocate and move far more.
std::array<int, MaxElements + 1> SortedRowNumbers(const TWorkMatrix& matrix, int n,
                                                  TSortDirection direction) {
  std::array<int, MaxElements + 1> order{};
  const bool ascending = direction == TSortDirection::Ascending;
  for (int k = 1; k <= n; ++k) {
    const std::uint32_t sum = matrix[k].RowSum;
    int at = k;
    while (at > 1 && (ascending ? sum < matrix[order[static_cast<std::size_t>(at - 1)]].RowSum
                                : sum > matrix[order[static_cast<std::size_t>(at - 1)]].RowSum)) {
      order[static_cast<std::size_t>(at)] = order[static_cast<std::size_t>(at - 1)];
      --at;
    }
    order[static_cast<std::size_t>(at)] = k;
  }
  return order;
}

// Row k becomes the old row order[k], whole (unused columns and RowSum move with it), with
// columns 1 .. n following the rows and Id the old row's number: SortRows followed by
// PermuteColumnsByIds in one pass.
void ReorderRowsAndColumns(TWorkMatrix& matrix, int n,
                           const std::array<int, MaxElements + 1>& order) {
  std::array<TMatrixRow, MaxElements + 1> old;
  std::copy_n(matrix.Rows.begin() + 1, n, old.begin() + 1);
  for (int k = 1; k <= n; ++k) {
    const TMatrixRow& from = old[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
    TMatrixRow& to = matrix[k];
    to = from;
    to.Id = static_cast<std::uint16_t>(order[static_cast<std::size_t>(k)]);
    for (int l = 1; l <= n; ++l) {
      to.Values[static_cast<std::size_t>(l)] =
          from.Values[static_cast<std::size_t>(order[static_cast<std::size_t>(l)])];
    }
  }
}

// The apply step every method ends in: row k of C becomes the old row rowsOfC[k] (an element),
// row k of D the old row rowsOfD[k] (its position). Columns follow the rows, so the matrices
// describe the new placement and L final is its true length.
TPlacementLengths ApplyRowOrders(TProblem& problem, const std::array<int, MaxElements + 1>& rowsOfC,
                                 const std::array<int, MaxElements + 1>& rowsOfD) {
  const int n = problem.ElementCount();
  TPlacementLengths lengths;
  lengths.LInitial = HalfProductSum(problem.MatrixC, problem.MatrixD, n);
  ReorderRowsAndColumns(problem.MatrixC, n, rowsOfC);
  ReorderRowsAndColumns(problem.MatrixD, n, rowsOfD);
  lengths.LFinal = HalfProductSum(problem.MatrixC, problem.MatrixD, n);
  return lengths;
}

bool IsOrdering(const std::vector<int>& order, int n) {
  if (order.size() != static_cast<std::size_t>(n)) return false;
  std::array<bool, MaxElements> seen{};
  for (const int k : order) {
    if (k < 0 || k >= n || seen[static_cast<std::size_t>(k)]) return false;
    seen[static_cast<std::size_t>(k)] = true;
  }
  return true;
}

}  // namespace

TPlacementLengths ApplyPlacement(TProblem& problem, const std::vector<int>& placement,
                                 const std::vector<int>& elementOrder) {
  const int n = problem.ElementCount();
  if (!IsOrdering(placement, n)) {
    throw std::invalid_argument("the placement is not an ordering of the " + std::to_string(n) +
                                " positions");
  }
  if (!IsOrdering(elementOrder, n)) {
    throw std::invalid_argument("the element order is not an ordering of the " + std::to_string(n) +
                                " elements");
  }
  SumRows(problem.MatrixC, n);
  SumRows(problem.MatrixD, n);
  std::array<int, MaxElements + 1> rowsOfC{};
  std::array<int, MaxElements + 1> rowsOfD{};
  for (int k = 1; k <= n; ++k) {
    const int element = elementOrder[static_cast<std::size_t>(k - 1)];
    rowsOfC[static_cast<std::size_t>(k)] = element + 1;
    rowsOfD[static_cast<std::size_t>(k)] = placement[static_cast<std::size_t>(element)] + 1;
  }
  return ApplyRowOrders(problem, rowsOfC, rowsOfD);
}

TPlacementLengths ApplyPlacement(TProblem& problem, const std::vector<int>& placement) {
  std::vector<int> elementOrder(placement.size());
  std::iota(elementOrder.begin(), elementOrder.end(), 0);
  return ApplyPlacement(problem, placement, elementOrder);
}

TPlacementLengths RunPlacement(TProblem& problem) {
  const int n = problem.ElementCount();
  SumRows(problem.MatrixC, n);
  SumRows(problem.MatrixD, n);
  // The k-th element by ascending connections goes to the k-th position by descending
  // distances: the same apply step as any other placement.
  return ApplyRowOrders(problem, SortedRowNumbers(problem.MatrixC, n, TSortDirection::Ascending),
                        SortedRowNumbers(problem.MatrixD, n, TSortDirection::Descending));
}

std::vector<std::pair<int, int>> OrderedPairs(const TQapInstance& instance) {
  const int n = instance.Size;
  const std::size_t size = static_cast<std::size_t>(n);
  // Row sums in 128 bits: entries the range rule has not seen yet may pass 64 bits together.
  auto ordered = [&](const std::vector<std::int64_t>& matrix, bool ascending) {
    std::vector<TWide> sums(size, 0);
    for (std::size_t i = 0; i < size; ++i) {
      const std::int64_t* row = &matrix[i * size];
      TWide sum = 0;
      for (std::size_t j = 0; j < size; ++j) sum += row[j];
      sums[i] = sum;
    }
    std::vector<int> rows(size);
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
      const TWide sa = sums[static_cast<std::size_t>(a)];
      const TWide sb = sums[static_cast<std::size_t>(b)];
      return ascending ? sa < sb : sa > sb;
    });
    return rows;
  };
  const std::vector<int> elements = ordered(instance.Connections, true);
  const std::vector<int> positions = ordered(instance.Distances, false);
  std::vector<std::pair<int, int>> pairs;
  pairs.reserve(size);
  for (std::size_t k = 0; k < size; ++k) pairs.emplace_back(elements[k], positions[k]);
  return pairs;
}

namespace {

std::vector<int> PlacementOf(const std::vector<std::pair<int, int>>& pairs) {
  std::vector<int> placement(pairs.size());
  for (const auto& [element, position] : pairs) {
    placement[static_cast<std::size_t>(element)] = position;
  }
  return placement;
}

}  // namespace

std::vector<int> OrderedStart(const TQapInstance& instance) {
  return PlacementOf(OrderedPairs(instance));
}

TOrderedPlacement OrderPlacement(const TQapInstance& instance) {
  TOrderedPlacement result;
  result.Pairs = OrderedPairs(instance);
  result.Placement = PlacementOf(result.Pairs);
  std::int64_t initial = 0;
  for (std::size_t cell = 0; cell < instance.Connections.size(); ++cell) {
    initial += instance.Connections[cell] * instance.Distances[cell];
  }
  result.Lengths.LInitial = 0.5 * static_cast<double>(initial);
  result.Lengths.LFinal = QapLength(instance, result.Placement);
  return result;
}

}  // namespace tolvane
