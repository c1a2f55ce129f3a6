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

// Square tiles of a matrix's side: a tile and its mirror image stay in the cache while the
// mirror is read column by column, which at large n would miss it at every entry.
constexpr int kTile = 64;

bool IsSymmetric(const std::vector<std::int64_t>& m, int n) {
  for (int i0 = 0; i0 < n; i0 += kTile) {
    for (int j0 = i0; j0 < n; j0 += kTile) {
      for (int i = i0; i < std::min(i0 + kTile, n); ++i) {
        for (int j = std::max(j0, i + 1); j < std::min(j0 + kTile, n); ++j) {
          if (m[Cell(i, j, n)] != m[Cell(j, i, n)]) return false;
        }
      }
    }
  }
  return true;
}

// m + m transposed, tile by tile.
std::vector<std::int64_t> PlusTranspose(const std::vector<std::int64_t>& m, int n) {
  std::vector<std::int64_t> sum(m.size());
  for (int i0 = 0; i0 < n; i0 += kTile) {
    for (int j0 = 0; j0 < n; j0 += kTile) {
      for (int i = i0; i < std::min(i0 + kTile, n); ++i) {
        for (int j = j0; j < std::min(j0 + kTile, n); ++j) {
          sum[Cell(i, j, n)] = m[Cell(i, j, n)] + m[Cell(j, i, n)];
        }
      }
    }
  }
  return sum;
}

__extension__ using TWide = __int128;

TWide Magnitude(std::int64_t value) {
  const TWide wide = value;
  return wide < 0 ? -wide : wide;
}

// The sums of the range rule over connections a and distances b, exact in 128 bits (n^2
// entries of at most 2^63 each) and handed on in long double (64-bit mantissa; the limit leaves
// a factor of two for its rounding). One pass row by row: the column sums are gathered in a
// row of their own, so that no column is walked across the rows.
struct TSums {
  long double SumA = 0, MaxA = 0, MaxLine = 0, MaxB = 0;
};

TSums Sums(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b, int n) {
  const std::size_t size = static_cast<std::size_t>(n);
  std::vector<TWide> columns(size, 0);
  TWide sumA = 0, maxA = 0, maxRow = 0, maxB = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::int64_t* rowA = &a[i * size];
    const std::int64_t* rowB = &b[i * size];
    TWide row = 0;
    for (std::size_t j = 0; j < size; ++j) {
      const TWide value = Magnitude(rowA[j]);
      row += value;
      columns[j] += value;
      maxA = std::max(maxA, value);
      maxB = std::max(maxB, Magnitude(rowB[j]));
    }
    sumA += row;
    maxRow = std::max(maxRow, row);
  }
  const TWide maxColumn = columns.empty() ? 0 : *std::max_element(columns.begin(), columns.end());
  TSums sums;
  sums.SumA = static_cast<long double>(sumA);
  sums.MaxA = static_cast<long double>(maxA);
  sums.MaxLine = static_cast<long double>(std::max(maxRow, maxColumn));
  sums.MaxB = static_cast<long double>(maxB);
  return sums;
}

// The largest magnitude of the range rule (CheckQapRange) from its sums.
long double Reach(const TSums& s, int n) {
  return 2 * s.MaxB * (2 * s.SumA + 8 * s.MaxLine + 16 * s.MaxA + 8 * (n + 1.0L) * s.MaxLine);
}

// The range rule (CheckQapRange) with the sums it rests on.
TResult<TSums, TProblemFault> CheckRange(const TQapInstance& instance) {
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
  const long double reach = Reach(s, n);
  if (reach < kMaxQapReach) return s;
  char text[256];
  std::snprintf(text, sizeof text,
                "the numbers are too large to count exactly: sums of up to %.2Le arise, and the "
                "program counts in 64-bit integers (up to %.2Le); use smaller entries or fewer "
                "elements",
                reach, kMaxQapReach);
  return {TProblemFault::OutOfRange, text};
}

}  // namespace

TResult<TQapRange, TProblemFault> CheckQapRange(const TQapInstance& instance) {
  const auto sums = CheckRange(instance);
  if (!sums) return sums.Failure();
  return TQapRange{Reach(*sums, instance.Size)};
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
  const auto range = CheckRange(instance);
  if (!range) return range.Failure();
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
  // The instance's own sums where neither matrix was doubled.
  const TSums s = form.Scale == 1 ? *range : Sums(form.A, form.B, n);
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
