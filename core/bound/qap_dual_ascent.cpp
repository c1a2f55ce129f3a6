#include "bound/qap_dual_ascent.h"

#include <algorithm>

namespace tolvane {

TQapDualAscent::TQapDualAscent(const TQapWorkForm& form)
    : form_(form), n_(form.Size), assignment_(form.Size) {}

std::int64_t TQapDualAscent::Bound(const std::int16_t* positionOf, int iterations,
                                   std::int64_t stopAt, const std::atomic<bool>* cancel) {
  const std::int64_t fixedCost = Gather(positionOf);
  if (m_ == 0) return fixedCost;
  node_.LinearCosts(form_, positionOf, linear_);
  if (m_ == 1) return fixedCost + linear_[0];
  PairCosts();
  std::int64_t constant = fixedCost;
  for (int iteration = 0; iteration < iterations; ++iteration) {
    if (!MoveBlocksToLinear(cancel)) return iteration == 0 ? fixedCost : constant;
    constant += assignment_.Solve(linear_.data(), m_, linear_.data());
    if (iteration + 1 == iterations || constant >= stopAt) break;
    SpreadLinearOverPairs();
    ShareWithComplements();
  }
  return constant;
}

std::int64_t TQapDualAscent::Gather(const std::int16_t* positionOf) {
  const std::int64_t cost = node_.Split(form_, positionOf);
  m_ = static_cast<int>(node_.FreeElements.size());
  return cost;
}

void TQapDualAscent::PairCosts() {
  const std::size_t stride = Idx(n_);
  const std::int64_t* a = form_.A.data();
  const std::int64_t* b = form_.B.data();
  const std::size_t mm = Idx(m_);
  pair_.assign(mm * mm * mm * mm, 0);
  for (int r = 0; r < m_; ++r) {
    const int i = node_.FreeElements[Idx(r)];
    for (int c = 0; c < m_; ++c) {
      const int k = node_.FreePositions[Idx(c)];
      for (int s = 0; s < m_; ++s) {
        if (s == r) continue;
        const std::int64_t ais = a[Idx(i) * stride + Idx(node_.FreeElements[Idx(s)])];
        for (int d = 0; d < m_; ++d) {
          if (d != c)
            pair_[At(r, c, s, d)] = ais * b[Idx(k) * stride + Idx(node_.FreePositions[Idx(d)])];
        }
      }
    }
  }
  sub_.resize(Idx(m_ - 1) * Idx(m_ - 1));
}

bool TQapDualAscent::MoveBlocksToLinear(const std::atomic<bool>* cancel) {
  const int m = m_;
  const int w = m - 1;
  for (int r = 0; r < m; ++r) {
    if (cancel != nullptr && cancel->load()) return false;
    for (int c = 0; c < m; ++c) {
      std::int64_t* out = sub_.data();
      for (int s = 0; s < m; ++s) {
        if (s == r) continue;
        const std::int64_t* row = &pair_[At(r, c, s, 0)];
        for (int d = 0; d < m; ++d) {
          if (d != c) *out++ = row[d];
        }
      }
      linear_[Idx(r) * Idx(m) + Idx(c)] += assignment_.Solve(sub_.data(), w, sub_.data());
      const std::int64_t* in = sub_.data();
      for (int s = 0; s < m; ++s) {
        if (s == r) continue;
        std::int64_t* row = &pair_[At(r, c, s, 0)];
        for (int d = 0; d < m; ++d) {
          if (d != c) row[d] = *in++;
        }
      }
    }
  }
  return true;
}

void TQapDualAscent::SpreadLinearOverPairs() {
  const int m = m_;
  const int w = m - 1;
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      std::int64_t& cost = linear_[Idx(r) * Idx(m) + Idx(c)];
      if (cost == 0) continue;
      const std::int64_t share = cost / w;
      std::int64_t rest = cost % w;
      for (int s = 0; s < m; ++s) {
        if (s == r) continue;
        const std::int64_t add = NextShare(share, rest);
        std::int64_t* row = &pair_[At(r, c, s, 0)];
        for (int d = 0; d < m; ++d) {
          if (d != c) row[d] += add;
        }
      }
      cost = 0;
    }
  }
}

void TQapDualAscent::ShareWithComplements() {
  const int m = m_;
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      for (int s = r + 1; s < m; ++s) {
        for (int d = 0; d < m; ++d) {
          if (d == c) continue;
          std::int64_t& x = pair_[At(r, c, s, d)];
          std::int64_t& y = pair_[At(s, d, r, c)];
          const std::int64_t total = x + y;
          x = total / 2;
          y = total - x;
        }
      }
    }
  }
}

}  // namespace tolvane
