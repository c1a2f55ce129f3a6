#include "problem/qap_work_form.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace {

std::size_t Cell(int i, int j, int n) {
  return static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j);
}

bool IsSymmetric(const std::vector<std::int64_t>& m, int n) {
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (m[Cell(i, j, n)] != m[Cell(j, i, n)]) return false;
    }
  }
  return true;
}

// m + m transposed.
std::vector<std::int64_t> PlusTranspose(const std::vector<std::int64_t>& m, int n) {
  std::vector<std::int64_t> sum(m.size());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      sum[Cell(i, j, n)] = m[Cell(i, j, n)] + m[Cell(j, i, n)];
    }
  }
  return sum;
}

}  // namespace

TQapWorkForm MakeQapWorkForm(const TQapInstance& instance) {
  TQapWorkForm form;
  const int n = instance.Size;
  form.Size = n;
  form.A = instance.Connections;
  form.B = instance.Distances;
  const bool symmetricA = IsSymmetric(form.A, n);
  const bool symmetricB = IsSymmetric(form.B, n);
  // sum_ij a_ij b_p(i)p(j) with b symmetric equals half of the same sum over a + a^T.
  if (symmetricB && !symmetricA) {
    form.A = PlusTranspose(form.A, n);
    form.Scale = 2;
  } else if (symmetricA && !symmetricB) {
    form.B = PlusTranspose(form.B, n);
    form.Scale = 2;
  }
  form.Symmetric = symmetricA || symmetricB;

  // Every delta is a difference of two objectives, at most sumA * maxB, and so is the gap
  // between the current and the best objective, so a delta minus that gap stays within
  // 2 sumA * maxB; the sums inside one delta's computation and the update terms add at most
  // (8 maxLine + 16 maxA) * maxB.
  long double sumA = 0;
  long double maxA = 0;
  long double maxB = 0;
  long double maxLine = 0;
  for (int i = 0; i < n; ++i) {
    long double row = 0;
    long double column = 0;
    for (int j = 0; j < n; ++j) {
      const long double a = std::fabs(static_cast<long double>(form.A[Cell(i, j, n)]));
      row += a;
      column += std::fabs(static_cast<long double>(form.A[Cell(j, i, n)]));
      maxA = std::max(maxA, a);
      maxB = std::max(maxB, std::fabs(static_cast<long double>(form.B[Cell(i, j, n)])));
    }
    sumA += row;
    maxLine = std::max({maxLine, row, column});
  }
  const long double bound = (2 * sumA + 8 * maxLine + 16 * maxA) * maxB;
  form.FitsInt32 = bound < 2147483647.0L;
  form.FitsDouble = bound < 9007199254740992.0L;
  form.FitsInt64 = bound < 9223372036854775807.0L;
  return form;
}

}  // namespace tolvane
