// The state a swap search works on: a placement, its objective and the change of objective
// that every exchange of two elements would bring (the delta matrix), kept up to date in
// O(n^2) per exchange (Taillard's update) instead of O(n^3) recomputation.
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
// holds the innermost loops (qap_kernels.h).
template <typename TValue, bool Symmetric, typename TIsa = TQapBaseline>
class TQapSwapState {
 public:
  // ended as for Reset: when it ends the start early, Ready() is false.
  TQapSwapState(const TQapWorkForm& form, std::vector<int> placement,
                const std::function<bool()>& ended = {})
      : n_(form.Size),
        p_(std::move(placement)),
        a_(Cells()),
        at_(Symmetric ? 0 : Cells()),
        bp_(Cells()),
        bpt_(Symmetric ? 0 : Cells()),
        m_(Symmetric ? Cells() : 0),
        b_(Cells()),
        delta_(Cells()),
        x_(Count()),
        y_(Count()),
        xt_(Count()),
        yt_(Count()) {
    for (int i = 0; i < n_; ++i) {
      for (int j = 0; j < n_; ++j) {
        a_[At(i, j)] = static_cast<TValue>(form.A[At(i, j)]);
        if constexpr (!Symmetric) at_[At(j, i)] = a_[At(i, j)];
        b_[At(i, j)] = static_cast<TValue>(form.B[At(i, j)]);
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

  // Starts over from placement: O(n^2) plus, for symmetric forms, O(n) per non-zero of A.
  // ended is asked after every row of that part; once it says true Reset gives up and returns
  // false, and the state is not to be used again before a Reset that returns true.
  bool Reset(const std::vector<int>& placement, const std::function<bool()>& ended = {}) {
    p_ = placement;
    ready_ = false;
    cost_ = 0;
    for (int i = 0; i < n_; ++i) {
      for (int j = 0; j < n_; ++j) {
        const TValue b = b_[At(p_[Idx(i)], p_[Idx(j)])];
        bp_[At(i, j)] = b;
        if constexpr (!Symmetric) bpt_[At(j, i)] = b;
        cost_ += static_cast<std::int64_t>(a_[At(i, j)]) * static_cast<std::int64_t>(b);
      }
    }
    if constexpr (Symmetric) {
      // bp_ is symmetric, so row i of m_ is the sum of rows j of bp_ scaled by A[i][j], and
      // the zeros of A cost nothing; four rows at a time, so that row j of bp_ is read from
      // the cache for three of them.
      std::fill(m_.begin(), m_.end(), TValue{0});
      for (int i = 0; i < n_; i += 4) {
        const int rows = std::min(4, n_ - i);
        for (int j = 0; j < n_; ++j) {
          const TValue* b = &bp_[At(j, 0)];
          for (int k = i; k < i + rows; ++k) {
            const TValue a = a_[At(k, j)];
            if (a != 0) TIsa::AddScaled(&m_[At(k, 0)], a, b, n_);
          }
          // At thousands of elements four dense rows take long enough to ask within them too.
          if (ended && j % kEndedEvery == kEndedEvery - 1 && ended()) return false;
        }
        if (ended && ended()) return false;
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
    SwapRowsAndColumns(bp_, r, s);
    if constexpr (!Symmetric) SwapRowsAndColumns(bpt_, r, s);

    // Pairs apart from r and s change by (X[u] - X[v]) * (Y[u] - Y[v]), X the difference of
    // rows r and s of A and Y that of rows s and r of the new permuted B (plus the same
    // for columns when the matrices are not symmetric; twice it when they are).
    const int n = n_;
    const TValue* ar = &a_[At(r, 0)];
    const TValue* as = &a_[At(s, 0)];
    const TValue* br = &bp_[At(r, 0)];
    const TValue* bs = &bp_[At(s, 0)];
    TValue* x = x_.data();
    TValue* y = y_.data();
    for (int k = 0; k < n; ++k) {
      x[k] = static_cast<TValue>(ar[k] - as[k]);
      y[k] = static_cast<TValue>(bs[k] - br[k]);
    }
    if constexpr (Symmetric) {
      // m_ follows the exchange: its columns r and s trade places, then row i changes by
      // -X[i] * Y.
      TIsa::UpdateCosts(m_.data(), x, y, n, r, s);
      TIsa::UpdateDeltas(delta_.data(), x, y, n);
    } else {
      const TValue* atr = &at_[At(r, 0)];
      const TValue* ats = &at_[At(s, 0)];
      const TValue* btr = &bpt_[At(r, 0)];
      const TValue* bts = &bpt_[At(s, 0)];
      TValue* xt = xt_.data();
      TValue* yt = yt_.data();
      for (int k = 0; k < n; ++k) {
        xt[k] = static_cast<TValue>(atr[k] - ats[k]);
        yt[k] = static_cast<TValue>(bts[k] - btr[k]);
      }
      TIsa::UpdateDeltas(delta_.data(), x, y, xt, yt, n);
    }
    // Pairs with r or s are computed afresh; exchanging r and s again undoes the move.
    for (int k = 0; k < n_; ++k) {
      if (k == r || k == s) continue;
      delta_[k < r ? At(k, r) : At(r, k)] = Compute(std::min(k, r), std::max(k, r));
      delta_[k < s ? At(k, s) : At(s, k)] = Compute(std::min(k, s), std::max(k, s));
    }
    delta_[At(r, s)] = static_cast<TValue>(-moved);
  }

  // The delta of exchanging r and s computed afresh: O(1) for symmetric forms, O(n) otherwise.
  TValue Compute(int r, int s) const {
    const TValue* ar = &a_[At(r, 0)];
    const TValue* as = &a_[At(s, 0)];
    const TValue* br = &bp_[At(r, 0)];
    const TValue* bs = &bp_[At(s, 0)];
    TValue sum = 0;
    if constexpr (Symmetric) {
      // sum over all k of (A[r][k] - A[s][k]) * (bp[s][k] - bp[r][k]), from m_ in O(1).
      sum = m_[At(r, s)] - m_[At(r, r)] - m_[At(s, s)] + m_[At(s, r)];
      // The terms k = r and k = s do not belong to the sum.
      sum -= (ar[r] - as[r]) * (bs[r] - br[r]) + (ar[s] - as[s]) * (bs[s] - br[s]);
      return static_cast<TValue>(2 * sum + (ar[r] - as[s]) * (bs[s] - br[r]));
    } else {
      const TValue* atr = &at_[At(r, 0)];
      const TValue* ats = &at_[At(s, 0)];
      const TValue* btr = &bpt_[At(r, 0)];
      const TValue* bts = &bpt_[At(s, 0)];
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

  std::size_t Idx(int i) const { return static_cast<std::size_t>(i); }
  std::size_t At(int i, int j) const { return Idx(i) * Idx(n_) + Idx(j); }
  std::size_t Count() const { return Idx(n_); }
  std::size_t Cells() const { return Idx(n_) * Idx(n_); }

  void SwapRowsAndColumns(std::vector<TValue>& m, int r, int s) {
    for (int k = 0; k < n_; ++k) std::swap(m[At(r, k)], m[At(s, k)]);
    for (int k = 0; k < n_; ++k) std::swap(m[At(k, r)], m[At(k, s)]);
  }

  int n_;
  std::vector<int> p_;
  std::vector<TValue> a_;    // A
  std::vector<TValue> at_;   // A transposed (asymmetric forms only)
  std::vector<TValue> bp_;   // bp_[i][j] = B[p[i]][p[j]]
  std::vector<TValue> bpt_;  // bp_ transposed (asymmetric forms only)
  // m_[i][l] = sum_j A[i][j] * bp_[l][j] (symmetric forms only): what element i's
  // connections would cost with i on the position of element l.
  std::vector<TValue> m_;
  std::vector<TValue> b_;      // B (its entries fit TValue: the form's rule bounds them)
  std::vector<TValue> delta_;  // delta_[u][v] for u < v
  std::vector<TValue> x_, y_, xt_, yt_;
  std::int64_t cost_ = 0;
  bool ready_ = false;
};

}  // namespace tolvane
