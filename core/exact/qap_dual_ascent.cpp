/*
 * Computes a lower bound for a partly fixed placement by moving cost step by step into a constant.
 * Bound separates fixed from free elements and positions, adds up the cost among the fixed ones,
 * and builds linear_ and pair_ for the m free ones. Each iteration drains pair_ into linear_ and
 * linear_ into the constant, then puts the remainder back into pair_ for the next round. The
 * tables are members that calls overwrite, so calls on one object must not overlap.
 */
#include "exact/qap_dual_ascent.h"

#include <algorithm>

namespace tolvane {

TQapDualAscent::TQapDualAscent(const TQapBranchForm& form)
    : form_(form), n_(form.Size), assignment_(form.Size) {}

std::int64_t TQapDualAscent::Bound(const std::int16_t* positionOf, int iterations,
                                   std::int64_t stopAt, const std::atomic<bool>* cancel) {
  const int n = n_;
  const std::size_t stride = Idx(n);
  const std::int64_t* a = form_.A.data();
  const std::int64_t* b = form_.B.data();
  freeElements_.clear();
  freePositions_.clear();
  fixedElements_.clear();
  std::vector<char> taken(Idx(n), 0);
  for (int i = 0; i < n; ++i) {
    if (positionOf[i] < 0) {
      freeElements_.push_back(i);
    } else {
      fixedElements_.push_back(i);
      taken[Idx(positionOf[i])] = 1;
    }
  }
  for (int k = 0; k < n; ++k) {
    if (!taken[Idx(k)]) freePositions_.push_back(k);
  }
  const int m = static_cast<int>(freeElements_.size());
  std::int64_t constant = 0;
  for (const int i : fixedElements_) {
    for (const int j : fixedElements_) {
      // Runs over ordered pairs including i == j, so both directions and the diagonal are counted.
      constant += a[Idx(i) * stride + Idx(j)] * b[Idx(positionOf[i]) * stride + Idx(positionOf[j])];
    }
  }
  if (m == 0) return constant;

  // Linear costs: the diagonal and the exact cost with the fixed elements.
  const std::size_t mm = Idx(m);
  linear_.assign(mm * mm, 0);
  for (int r = 0; r < m; ++r) {
    const int i = freeElements_[Idx(r)];
    for (int c = 0; c < m; ++c) {
      const int k = freePositions_[Idx(c)];
      std::int64_t sum = a[Idx(i) * stride + Idx(i)] * b[Idx(k) * stride + Idx(k)];
      for (const int j : fixedElements_) {
        const int q = positionOf[j];
        sum += a[Idx(i) * stride + Idx(j)] * b[Idx(k) * stride + Idx(q)] +
               a[Idx(j) * stride + Idx(i)] * b[Idx(q) * stride + Idx(k)];
      }
      linear_[Idx(r) * mm + Idx(c)] = sum;
    }
  }
  // The last element has only one place to go, so this is the exact cost. Returning here also
  // keeps w, a divisor below, from being 0.
  if (m == 1) return constant + linear_[0];

  // Pair costs: pair_[((r * m + c) * m + s) * m + d] for r on c with s on d, r != s, c != d.
  const auto at = [mm](int r, int c, int s, int d) {
    // For m = 3, at(1, 0, 2, 1) is ((1 * 3 + 0) * 3 + 2) * 3 + 1 = 34.
    return ((Idx(r) * mm + Idx(c)) * mm + Idx(s)) * mm + Idx(d);
  };
  // Entries with s == r or d == c stay 0 and the loops below skip them, since no placement uses
  // such a pair.
  pair_.assign(mm * mm * mm * mm, 0);
  for (int r = 0; r < m; ++r) {
    const int i = freeElements_[Idx(r)];
    for (int c = 0; c < m; ++c) {
      const int k = freePositions_[Idx(c)];
      for (int s = 0; s < m; ++s) {
        if (s == r) continue;
        // Only the direction from r to s; the opposite one goes into at(s, d, r, c), so the two
        // entries together hold the full cost once.
        const std::int64_t ais = a[Idx(i) * stride + Idx(freeElements_[Idx(s)])];
        for (int d = 0; d < m; ++d) {
          if (d != c)
            pair_[at(r, c, s, d)] = ais * b[Idx(k) * stride + Idx(freePositions_[Idx(d)])];
        }
      }
    }
  }

  const int w = m - 1;
  sub_.resize(Idx(w) * Idx(w));
  const std::int64_t fixedCost = constant;
  for (int iteration = 0; iteration < iterations; ++iteration) {
    // Each pair block's assignment problem, its value moved into the linear cost.
    for (int r = 0; r < m; ++r) {
      // Values moved into linear_ during this round are not in constant yet, so the result counts
      // finished rounds only.
      if (cancel != nullptr && cancel->load()) return iteration == 0 ? fixedCost : constant;
      for (int c = 0; c < m; ++c) {
        // Packs the block without row r and column c: for m = 4, r = 1, c = 2, rows 0, 2, 3 and
        // columns 0, 1, 3 fill nine cells.
        std::int64_t* out = sub_.data();
        for (int s = 0; s < m; ++s) {
          if (s == r) continue;
          const std::int64_t* row = &pair_[at(r, c, s, 0)];
          for (int d = 0; d < m; ++d) {
            if (d != c) *out++ = row[d];
          }
        }
        // The reduced costs replace the input in sub_, and the loop below must unpack them in the
        // order they were packed.
        linear_[Idx(r) * mm + Idx(c)] += assignment_.Solve(sub_.data(), w, sub_.data());
        const std::int64_t* in = sub_.data();
        for (int s = 0; s < m; ++s) {
          if (s == r) continue;
          std::int64_t* row = &pair_[at(r, c, s, 0)];
          for (int d = 0; d < m; ++d) {
            if (d != c) row[d] = *in++;
          }
        }
      }
    }
    constant += assignment_.Solve(linear_.data(), m, linear_.data());
    // Spreading only prepares another round, so the last one leaves before it.
    if (iteration + 1 == iterations || constant >= stopAt) break;

    // Spread each linear cost over the rows of its pair block (when r is on c, exactly one
    // entry of every row s is used), then share every pair cost with its complement.
    for (int r = 0; r < m; ++r) {
      for (int c = 0; c < m; ++c) {
        std::int64_t& cost = linear_[Idx(r) * mm + Idx(c)];
        if (cost == 0) continue;
        const std::int64_t share = cost / w;
        // The remainder goes out one unit per row so that none is lost: a cost of 7 over w = 3
        // rows adds 3, 2 and 2.
        std::int64_t rest = cost % w;
        for (int s = 0; s < m; ++s) {
          if (s == r) continue;
          const std::int64_t add = share + (rest > 0 ? 1 : 0);
          if (rest > 0) --rest;
          std::int64_t* row = &pair_[at(r, c, s, 0)];
          for (int d = 0; d < m; ++d) {
            if (d != c) row[d] += add;
          }
        }
        // The cost now sits in pair_; left here as well, it would be counted twice.
        cost = 0;
      }
    }
    for (int r = 0; r < m; ++r) {
      for (int c = 0; c < m; ++c) {
        // Starting at r + 1 meets each complementary pair once.
        for (int s = r + 1; s < m; ++s) {
          for (int d = 0; d < m; ++d) {
            if (d == c) continue;
            std::int64_t& x = pair_[at(r, c, s, d)];
            std::int64_t& y = pair_[at(s, d, r, c)];
            const std::int64_t total = x + y;
            // A total of 5 gives x = 2 and y = 3; taking y as the difference keeps the sum exact
            // when it is odd.
            x = total / 2;
            y = total - x;
          }
        }
      }
    }
  }
  return constant;
}

}  // namespace tolvane
