#include "placement.h"

#include <algorithm>
#include <array>
#include <cstdint>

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

TPlacementLengths RunPlacement(TProblem& problem) {
  const int n = problem.ElementCount();
  TPlacementLengths lengths;
  lengths.LInitial = HalfProductSum(problem.MatrixC, problem.MatrixD, n);
  for (int k = 1; k <= n; ++k) {
    problem.MatrixC[k].Id = static_cast<std::uint16_t>(k);
    problem.MatrixD[k].Id = static_cast<std::uint16_t>(k);
  }
  SumRows(problem.MatrixC, n);
  SumRows(problem.MatrixD, n);
  SortRows(problem.MatrixC, n, TSortDirection::Ascending);
  SortRows(problem.MatrixD, n, TSortDirection::Descending);
  // Columns follow the rows, so the matrices describe the new placement and L final is its
  // true length: element MatrixC[k].Id on position MatrixD[k].Id.
  PermuteColumnsByIds(problem.MatrixC, n);
  PermuteColumnsByIds(problem.MatrixD, n);
  lengths.LFinal = HalfProductSum(problem.MatrixC, problem.MatrixD, n);
  return lengths;
}

}  // namespace tolvane
