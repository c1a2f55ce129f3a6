// The state a swap search works on: a placement, its objective and the change of objective
// that every exchange of two elements would bring (the delta matrix), kept up to date in
// O(n^2) per exchange (Taillard's update) instead of O(n^3) recomputation. Where the rows of A
// are sparse an exchange costs less: only the elements whose connections to the two exchanged
// ones differ (the support of X below) change their rows of the cost matrix and their pairs
// of the delta matrix.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "problem/qap_work_form.h"
#include "search/qap_kernels.h"

namespace tolvane {

// Delta matrix over a work form. TValue is std::int32_t (when the form's FitsInt32), double
// (when its FitsDouble: every value is then a whole number held exactly) or std::int64_t.
// Symmetric may be true only for symmetric forms (the general formulas hold for all). TIsa
// holds the innermost loops (qap_kernels.h). The form must outlive the state: the symmetric
// state reads A and B from it rather than keeping copies of its own, so that a thread holds
// only the cost matrix, the delta matrix and O(n) besides; the general state keeps A, its
// transpose and the permuted B and its transpose in its value type, which its O(n) recomputation
// of a delta reads row by row.
template <typename TValue, bool Symmetric, typename TIsa = TQapBaseline>
class TQapSwapState {
 public:
  // Exchanges whose support (below) holds at most this share of the elements are updated
  // over the support, the others densely (bench/results/swap-update.txt).
  static constexpr double kSparseShare = 0.25;

  // ended as for Reset: when it ends the start early, Ready() is false.
  TQapSwapState(const TQapWorkForm& form, std::vector<int> placement,
                const std::function<bool()>& ended = {})
      : form_(form),
        n_(form.Size),
        p_(std::move(placement)),
        a_(Symmetric ? 0 : Cells()),
        at_(Symmetric ? 0 : Cells()),
        bp_(Symmetric ? 0 : Cells()),
        bpt_(Symmetric ? 0 : Cells()),
        m_(Symmetric ? Cells() : 0),
        delta_(Cells()),
        diagA_(Symmetric ? Count() : 0),
        diagB_(Symmetric ? Count() : 0),
        x_(Count()),
        y_(Count()),
        xt_(Count()),
        yt_(Count()),
        support_(Count()),
        sparseLimit_(static_cast<int>(kSparseShare * n_)) {
    if constexpr (Symmetric) {
      for (int i = 0; i < n_; ++i) diagA_[Idx(i)] = FormA(i, i);
    } else {
      for (int i = 0; i < n_; ++i) {
        for (int j = 0; j < n_; ++j) {
          a_[At(i, j)] = static_cast<TValue>(form.A[At(i, j)]);
          at_[At(j, i)] = a_[At(i, j)];
        }
      }
    }
    Reset(p_, ended);
  }

  // False after a Reset that ended gives up: Placement() is then the one it was given, and
  // Cost() and the deltas are not to be read.
  bool Ready() const { return ready_; }

  int Size() const { return n_; }
  const std::vector<int>& Placement() const { return p_; }
  // Objective of the current placement, in work-form units.
  std::int64_t Cost() const { return cost_; }

  // Change of Cost() that exchanging the positions of elements r and s would bring.
  TValue Delta(int r, int s) const { return r < s ? delta_[At(r, s)] : delta_[At(s, r)]; }
  // Row u of the delta matrix; entries v > u are valid.
  const TValue* DeltaRow(int u) const { return &delta_[At(u, 0)]; }

  // Exchanges with a support of at most count elements take the sparse update (0: never,
  // Size(): always); for tests and measurements, the search keeps the default.
  void SetSparseLimit(int count) { sparseLimit_ = count; }

  // Starts over from placement: O(n^2) plus, for symmetric forms, O(n) per non-zero of A.
  // ended is asked after every row of that part; once it says true Reset gives up and returns
  // false, and the state is not to be used again before a Reset that returns true.
  bool Reset(const std::vector<int>& placement, const std::function<bool()>& ended = {}) {
    p_ = placement;
    ready_ = false;
    cost_ = 0;
    if constexpr (Symmetric) {
      for (int i = 0; i < n_; ++i) {
        diagB_[Idx(i)] = FormB(p_[Idx(i)], p_[Idx(i)]);
        const std::int64_t* a = &form_.A[At(i, 0)];
        const std::int64_t* b = &form_.B[At(p_[Idx(i)], 0)];
        for (int j = 0; j < n_; ++j) {
          if (a[j] != 0) cost_ += a[j] * b[p_[Idx(j)]];
        }
      }
      // Row i of m_ is the sum over j of A[i][j] times row j of the permuted B, whose entry l
      // is B[p[j]][p[l]]: the rows of B itself are summed (the zeros of A cost nothing) and
      // the sum is then read through p. Four rows at a time, so that row p[j] of B is read
      // from the cache for three of them.
      std::fill(m_.begin(), m_.end(), TValue{0});
      for (int i = 0; i < n_; i += 4) {
        const int rows = std::min(4, n_ - i);
        for (int j = 0; j < n_; ++j) {
          const std::int64_t* b = &form_.B[At(p_[Idx(j)], 0)];
          for (int k = i; k < i + rows; ++k) {
            const std::int64_t a = form_.A[At(k, j)];
            if (a != 0) TIsa::AddScaled(&m_[At(k, 0)], static_cast<TValue>(a), b, n_);
          }
          // At thousands of elements four dense rows take long enough to ask within them too.
          if (ended && j % kEndedEvery == kEndedEvery - 1 && ended()) return false;
        }
        for (int k = i; k < i + rows; ++k) {
          TValue* row = &m_[At(k, 0)];
          for (int l = 0; l < n_; ++l) y_[Idx(l)] = row[p_[Idx(l)]];
          std::copy(y_.begin(), y_.end(), row);
        }
        if (ended && ended()) return false;
      }
    } else {
      for (int i = 0; i < n_; ++i) {
        const std::int64_t* b = &form_.B[At(p_[Idx(i)], 0)];
        for (int j = 0; j < n_; ++j) {
          const auto value = static_cast<TValue>(b[p_[Idx(j)]]);
          bp_[At(i, j)] = value;
          bpt_[At(j, i)] = value;
          cost_ += static_cast<std::int64_t>(a_[At(i, j)]) * static_cast<std::int64_t>(value);
        }
      }
    }
    for (int u = 0; u < n_; ++u) {
      for (int v = u + 1; v < n_; ++v) delta_[At(u, v)] = Compute(u, v);
      if (!Symmetric && ended && ended()) return false;
    }
    ready_ = true;
    return true;
  }

  // Exchanges the positions of elements r and s (r != s) and updates the delta matrix.
  void Swap(int r, int s) {
    if (r > s) std::swap(r, s);
    const TValue moved = delta_[At(r, s)];
    cost_ += static_cast<std::int64_t>(moved);
    std::swap(p_[Idx(r)], p_[Idx(s)]);

    // Pairs apart from r and s change by (X[u] - X[v]) * (Y[u] - Y[v]), X the difference of
    // rows r and s of A and Y that of rows s and r of the new permuted B (plus the same
    // for columns when the matrices are not symmetric; twice it when they are). A pair of
    // two elements where X (and its column counterpart) is zero does not change: the support
    // lists the others, in increasing order.
    const int n = n_;
    TValue* x = x_.data();
    TValue* y = y_.data();
    int* support = support_.data();
    int count = 0;
    if constexpr (Symmetric) {
      std::swap(diagB_[Idx(r)], diagB_[Idx(s)]);
      const std::int64_t* ar = &form_.A[At(r, 0)];
      const std::int64_t* as = &form_.A[At(s, 0)];
      const std::int64_t* br = &form_.B[At(p_[Idx(r)], 0)];
      const std::int64_t* bs = &form_.B[At(p_[Idx(s)], 0)];
      for (int k = 0; k < n; ++k) {
        x[k] = static_cast<TValue>(ar[k] - as[k]);
        const int position = p_[Idx(k)];
        y[k] = static_cast<TValue>(bs[position] - br[position]);
        support[count] = k;
        count += x[k] != 0 ? 1 : 0;
      }
      // m_ follows the exchange: its columns r and s trade places, then row i changes by
      // -X[i] * Y.
      if (count <= sparseLimit_) {
        TIsa::UpdateCostsOnSupport(m_.data(), x, y, n, r, s, support, count);
        TIsa::UpdateDeltasOnSupport(delta_.data(), x, y, n, support, count);
      } else {
        TIsa::UpdateCosts(m_.data(), x, y, n, r, s);
        TIsa::UpdateDeltas(delta_.data(), x, y, n);
      }
    } else {
      SwapRowsAndColumns(bp_, r, s);
      SwapRowsAndColumns(bpt_, r, s);
      const TValue* ar = &a_[At(r, 0)];
      const TValue* as = &a_[At(s, 0)];
      const TValue* br = &bp_[At(r, 0)];
      const TValue* bs = &bp_[At(s, 0)];
      const TValue* atr = &at_[At(r, 0)];
      const TValue* ats = &at_[At(s, 0)];
      const TValue* btr = &bpt_[At(r, 0)];
      const TValue* bts = &bpt_[At(s, 0)];
      TValue* xt = xt_.data();
      TValue* yt = yt_.data();
      for (int k = 0; k < n; ++k) {
        x[k] = static_cast<TValue>(ar[k] - as[k]);
        y[k] = static_cast<TValue>(bs[k] - br[k]);
        xt[k] = static_cast<TValue>(atr[k] - ats[k]);
        yt[k] = static_cast<TValue>(bts[k] - btr[k]);
        support[count] = k;
        count += x[k] != 0 || xt[k] != 0 ? 1 : 0;
      }
      if (count <= sparseLimit_) {
        TIsa::UpdateDeltasOnSupport(delta_.data(), x, y, xt, yt, n, support, count);
      } else {
        TIsa::UpdateDeltas(delta_.data(), x, y, xt, yt, n);
      }
    }
    // Pairs with r or s are computed afresh; exchanging r and s again undoes the move. The
    // exchanged element comes first, so that the symmetric formula reads its rows.
    for (int k = 0; k < n_; ++k) {
      if (k == r || k == s) continue;
      delta_[k < r ? At(k, r) : At(r, k)] = Compute(r, k);
      delta_[k < s ? At(k, s) : At(s, k)] = Compute(s, k);
    }
    delta_[At(r, s)] = static_cast<TValue>(-moved);
  }

  // The delta of exchanging r and s computed afresh: O(1) for symmetric forms, O(n) otherwise.
  // Either order of r and s gives the same value.
  TValue Compute(int r, int s) const {
    if constexpr (Symmetric) {
      // With A and B symmetric: sum over all k of (A[r][k] - A[s][k]) * (bp[s][k] - bp[r][k]),
      // from m_ in O(1), bp[i][j] standing for B[p[i]][p[j]].
      const TValue arr = diagA_[Idx(r)];
      const TValue ass = diagA_[Idx(s)];
      const TValue ars = FormA(r, s);
      const TValue brr = diagB_[Idx(r)];
      const TValue bss = diagB_[Idx(s)];
      const TValue brs = FormB(p_[Idx(r)], p_[Idx(s)]);
      TValue sum = m_[At(r, s)] - m_[At(r, r)] - m_[At(s, s)] + m_[At(s, r)];
      // The terms k = r and k = s do not belong to the sum.
      sum -= (arr - ars) * (brs - brr) + (ars - ass) * (bss - brs);
      return static_cast<TValue>(2 * sum + (arr - ass) * (bss - brr));
    } else {
      if (r > s) std::swap(r, s);
      const TValue* ar = &a_[At(r, 0)];
      const TValue* as = &a_[At(s, 0)];
      const TValue* br = &bp_[At(r, 0)];
      const TValue* bs = &bp_[At(s, 0)];
      const TValue* atr = &at_[At(r, 0)];
      const TValue* ats = &at_[At(s, 0)];
      const TValue* btr = &bpt_[At(r, 0)];
      const TValue* bts = &bpt_[At(s, 0)];
      TValue sum = 0;
      for (int k = 0; k < n_; ++k) {
        sum += (ar[k] - as[k]) * (bs[k] - br[k]) + (atr[k] - ats[k]) * (bts[k] - btr[k]);
      }
      sum -= (ar[r] - as[r]) * (bs[r] - br[r]) + (atr[r] - ats[r]) * (bts[r] - btr[r]);
      sum -= (ar[s] - as[s]) * (bs[s] - br[s]) + (atr[s] - ats[s]) * (bts[s] - btr[s]);
      return static_cast<TValue>(sum + (ar[r] - as[s]) * (bs[s] - br[r]) +
                                 (ar[s] - as[r]) * (bs[r] - br[s]));
    }
  }

 private:
  // Columns of A between the questions to ended while m_ is built.
  static constexpr int kEndedEvery = 256;

  static std::size_t Idx(int i) { return static_cast<std::size_t>(i); }
  std::size_t At(int i, int j) const { return Idx(i) * Idx(n_) + Idx(j); }
  std::size_t Count() const { return Idx(n_); }
  std::size_t Cells() const { return Idx(n_) * Idx(n_); }
  // Entries of the form in the value type (the form's rule bounds them).
  TValue FormA(int i, int j) const { return static_cast<TValue>(form_.A[At(i, j)]); }
  TValue FormB(int k, int l) const { return static_cast<TValue>(form_.B[At(k, l)]); }

  void SwapRowsAndColumns(std::vector<TValue>& m, int r, int s) {
    for (int k = 0; k < n_; ++k) std::swap(m[At(r, k)], m[At(s, k)]);
    for (int k = 0; k < n_; ++k) std::swap(m[At(k, r)], m[At(k, s)]);
  }

  const TQapWorkForm& form_;
  int n_;
  std::vector<int> p_;
  // The general formulas' copies (asymmetric forms: empty when Symmetric).
  std::vector<TValue> a_;    // A
  std::vector<TValue> at_;   // A transposed
  std::vector<TValue> bp_;   // bp_[i][j] = B[p[i]][p[j]]
  std::vector<TValue> bpt_;  // bp_ transposed
  // m_[i][l] = sum_j A[i][j] * B[p[l]][p[j]] (symmetric forms only): what element i's
  // connections would cost with i on the position of element l.
  std::vector<TValue> m_;
  std::vector<TValue> delta_;  // delta_[u][v] for u < v
  std::vector<TValue> diagA_;  // A[i][i] (symmetric forms)
  std::vector<TValue> diagB_;  // B[p[i]][p[i]] (symmetric forms)
  std::vector<TValue> x_, y_, xt_, yt_;
  std::vector<int> support_;  // the elements where X is not zero, in increasing order
  int sparseLimit_;
  std::int64_t cost_ = 0;
  bool ready_ = false;
};

}  // namespace tolvane
