#include "problem/qap_work_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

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

// The sums of the range rule over connections a and distances b, in long double (64-bit
// mantissa; the limit leaves a factor of two for its rounding).
struct TSums {
  long double SumA = 0, MaxA = 0, MaxLine = 0, MaxB = 0;
};

TSums Sums(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b, int n) {
  TSums sums;
  for (int i = 0; i < n; ++i) {
    long double row = 0;
    long double column = 0;
    for (int j = 0; j < n; ++j) {
      const long double value = std::fabs(static_cast<long double>(a[Cell(i, j, n)]));
      row += value;
      column += std::fabs(static_cast<long double>(a[Cell(j, i, n)]));
      sums.MaxA = std::max(sums.MaxA, value);
      sums.MaxB = std::max(sums.MaxB, std::fabs(static_cast<long double>(b[Cell(i, j, n)])));
    }
    sums.SumA += row;
    sums.MaxLine = std::max({sums.MaxLine, row, column});
  }
  return sums;
}

}  // namespace

TResult<TQapRange, TProblemFault> CheckQapRange(const TQapInstance& instance) {
  const int n = instance.Size;
  if (n < 0) {
    return {TProblemFault::OutOfRange, "the problem size " + std::to_string(n) + " is negative"};
  }
  const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  if (instance.Connections.size() != cells || instance.Distances.size() != cells) {
    return {TProblemFault::OutOfRange,
            "the matrices are not " + std::to_string(n) + " x " + std::to_string(n)};
  }
  const TSums s = Sums(instance.Connections, instance.Distances, n);
  const long double reach =
      2 * s.MaxB * (2 * s.SumA + 8 * s.MaxLine + 16 * s.MaxA + 8 * (n + 1.0L) * s.MaxLine);
  if (reach < kMaxQapReach) return TQapRange{reach};
  char text[256];
  std::snprintf(text, sizeof text,
                "the numbers are too large to count exactly: sums of up to %.2Le arise, and the "
                "program counts in 64-bit integers (up to %.2Le); use smaller entries or fewer "
                "elements",
                reach, kMaxQapReach);
  return {TProblemFault::OutOfRange, text};
}

std::int64_t TQapWorkForm::Objective(const std::vector<int>& placement) const {
  std::int64_t sum = 0;
  for (int i = 0; i < Size; ++i) {
    const std::int64_t* rowA = &A[Cell(i, 0, Size)];
    const std::int64_t* rowB = &B[Cell(placement[static_cast<std::size_t>(i)], 0, Size)];
    for (int j = 0; j < Size; ++j) sum += rowA[j] * rowB[placement[static_cast<std::size_t>(j)]];
  }
  return sum;
}

std::int64_t TQapWorkForm::FormValue(std::optional<std::int64_t> objective) const {
  constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
  if (!objective || *objective <= kLowest / Scale) return kLowest;
  if (*objective >= kHighest / Scale) return kHighest;
  return *objective * Scale;
}

TResult<TQapWorkForm, TProblemFault> MakeQapWorkForm(const TQapInstance& instance) {
  if (auto range = CheckQapRange(instance); !range) return range.Failure();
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

  // The largest magnitude the swap state (search/qap_swap_state.h, qap_kernels.h) forms in its
  // value type, in the work form itself: whether narrower types hold it. With M the largest
  // |A|, L the largest row or column sum of |A| and D the largest |B|, every entry of A, x and
  // xt is within 2M, of y and yt within 2D, and a difference of two entries of B within 2D:
  // - m[i][l] = sum_j A[i][j] bp[l][j] and every partial sum of it: L D; its update subtracts
  //   x[i] y[l] (4 M D);
  // - a delta: the pairs k other than r and s, at most (|A[r][k]| + |A[s][k]|) 2D each (and
  //   as much for the columns), and two terms of r and s, 4 M D each: within (8 L + 8 M) D
  //   (symmetric: 2 (2 L)(2 D) + 4 M D); computed afresh, every partial sum is a sum over a
  //   subset of the same terms, or four m's (4 L D), or two of the 4 M D terms;
  // - the update of a delta adds 2 (x[u] - x[v])(y[u] - y[v]) (2 (4 M)(4 D)), or two such
  //   products without the 2, to a delta: within (8 L + 8 M) D + 32 M D.
  // The objective, the gap to the best and every sum over the whole placement are kept in 64
  // bits, so the sum of |A| does not enter.
  const TSums s = Sums(form.A, form.B, n);
  const long double search = (8 * s.MaxLine + 40 * s.MaxA) * s.MaxB;
  form.FitsInt32 = search <= 2147483647.0L;
  form.FitsDouble = search <= 9007199254740992.0L;
  return form;
}

TResult<TCheckedQapProblem, TProblemFault> CheckQapProblem(const TQapInstance& instance,
                                                           const TFixedPairs& fixed) {
  auto form = MakeQapWorkForm(instance);
  if (!form) return form.Failure();
  if (auto checked = CheckFixedPairs(fixed, instance.Size); !checked) return checked.Failure();
  return TCheckedQapProblem{&instance, fixed, std::move(*form)};
}

TResult<void, TProblemFault> CheckStartPlacement(const TQapInstance& instance,
                                                 const std::vector<int>& start) {
  if (!IsPlacement(instance, start)) {
    return {TProblemFault::NotAPlacement, "the starting placement is not a permutation of the " +
                                              std::to_string(instance.Size) + " positions"};
  }
  return {};
}

TResult<TQapWorkForm, TProblemFault> MakeQapRunForm(const TQapInstance& instance,
                                                    const std::vector<int>& start,
                                                    const TFixedPairs& fixed) {
  auto form = MakeQapWorkForm(instance);
  if (!form) return form.Failure();
  if (auto placement = CheckStartPlacement(instance, start); !placement) {
    return placement.Failure();
  }
  if (auto checked = CheckFixedPairs(fixed, instance.Size); !checked) return checked.Failure();
  return form;
}

}  // namespace tolvane
