#include "placement.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane {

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

bool IsOrdering(const std::vector<int>& order, int n) {
  if (order.size() != static_cast<std::size_t>(n)) return false;
  std::vector<bool> seen(order.size(), false);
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
  TPlacementLengths lengths;
  lengths.LInitial = HalfProductSum(problem.MatrixC, problem.MatrixD, n);
  // Row k + 1 of C is element e = elementOrder[k], row k + 1 of D its position placement[e];
  // whole rows move, then the columns follow the rows, so pair k reads (e, placement[e]).
  const TWorkMatrix oldC = problem.MatrixC;
  const TWorkMatrix oldD = problem.MatrixD;
  for (int k = 1; k <= n; ++k) {
    const int element = elementOrder[static_cast<std::size_t>(k - 1)];
    const int position = placement[static_cast<std::size_t>(element)];
    problem.MatrixC[k] = oldC[element + 1];
    problem.MatrixC[k].Id = static_cast<std::uint16_t>(element + 1);
    problem.MatrixD[k] = oldD[position + 1];
    problem.MatrixD[k].Id = static_cast<std::uint16_t>(position + 1);
  }
  PermuteColumnsByIds(problem.MatrixC, n);
  PermuteColumnsByIds(problem.MatrixD, n);
  SumRows(problem.MatrixC, n);
  SumRows(problem.MatrixD, n);
  lengths.LFinal = HalfProductSum(problem.MatrixC, problem.MatrixD, n);
  return lengths;
}

TPlacementLengths ApplyPlacement(TProblem& problem, const std::vector<int>& placement) {
  std::vector<int> elementOrder(placement.size());
  for (std::size_t k = 0; k < elementOrder.size(); ++k) elementOrder[k] = static_cast<int>(k);
  return ApplyPlacement(problem, placement, elementOrder);
}

TPlacementLengths RunPlacement(TProblem& problem) {
  const int n = problem.ElementCount();
  // The orders come from sorted copies; the problem itself changes in the apply step only.
  TWorkMatrix c = problem.MatrixC;
  TWorkMatrix d = problem.MatrixD;
  for (int k = 1; k <= n; ++k) {
    c[k].Id = static_cast<std::uint16_t>(k);
    d[k].Id = static_cast<std::uint16_t>(k);
  }
  SumRows(c, n);
  SumRows(d, n);
  SortRows(c, n, TSortDirection::Ascending);
  SortRows(d, n, TSortDirection::Descending);
  std::vector<int> elementOrder(static_cast<std::size_t>(n));
  std::vector<int> placement(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    elementOrder[static_cast<std::size_t>(k - 1)] = c[k].Id - 1;
    placement[static_cast<std::size_t>(c[k].Id - 1)] = d[k].Id - 1;
  }
  return ApplyPlacement(problem, placement, elementOrder);
}

}  // namespace tolvane
