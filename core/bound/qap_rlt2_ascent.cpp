#include "bound/qap_rlt2_ascent.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tolvane {
namespace {

// Index of x among 0 .. m-1 without u and v (x is neither).
int RankWithout(int x, int u, int v) { return x - (x > u ? 1 : 0) - (x > v ? 1 : 0); }

// Adds total to the rows of a rows x width block, as evenly as integers allow: a placement
// uses one cell of each row, so it pays total whatever it is.
void SpreadOverRows(std::int64_t total, std::int64_t* block, int rows, int width,
                    std::size_t rowStride, std::size_t cellStride) {
  if (total == 0) return;
  const std::int64_t share = total / rows;
  std::int64_t rest = total % rows;
  for (int row = 0; row < rows; ++row) {
    const std::int64_t add = NextShare(share, rest);
    std::int64_t* cell = block + static_cast<std::size_t>(row) * rowStride;
    for (int k = 0; k < width; ++k) cell[static_cast<std::size_t>(k) * cellStride] += add;
  }
}

}  // namespace

TQapRlt2Ascent::TQapRlt2Ascent(const TQapWorkForm& form)
    : form_(form), n_(form.Size), assignment_(form.Size) {}

TResult<TRlt2Bound, TProblemFault> TQapRlt2Ascent::Bound(const std::int16_t* positionOf,
                                                         int iterations, const TRunControl* run,
                                                         std::int64_t stopAt,
                                                         std::vector<std::int64_t>* byIteration) {
  const std::int64_t fixedCost = Gather(positionOf);
  if (m_ > kMaxRlt2FreeElements) {
    return {TProblemFault::OutOfRange,
            "the level-2 RLT bound takes at most " + std::to_string(kMaxRlt2FreeElements) +
                " free elements (its costs of three pairs fill " +
                std::to_string(Rlt2Bytes(kMaxRlt2FreeElements) >> 20) + " MiB there, " +
                std::to_string(Rlt2Bytes(m_) >> 20) + " MiB with " + std::to_string(m_) +
                "); this node has " + std::to_string(m_)};
  }
  if (byIteration != nullptr) byIteration->clear();
  Costs(positionOf);
  if (m_ <= 2) {
    const std::int64_t exact = fixedCost + (m_ == 0 ? 0 : m_ == 1 ? linear_[0] : TwoFree());
    if (byIteration != nullptr) byIteration->push_back(exact);
    return TRlt2Bound{exact, 1};
  }
  const std::int64_t grain = ScaleCosts();
  // The bound of the free part in the costs' grain, rounded down to the form's units.
  const auto bound = [&](std::int64_t constant) {
    const std::int64_t whole = constant / grain;
    return fixedCost + whole - (whole * grain > constant ? 1 : 0);
  };
  std::int64_t constant = 0;
  TRlt2Bound done{fixedCost, 0};
  for (int iteration = 0; iteration < std::max(iterations, 1); ++iteration) {
    if (iteration > 0) {
      if (!BlocksToPairs(run)) return done;
    }
    PairsToLinear();
    constant += assignment_.Solve(linear_.data(), m_, linear_.data());
    done = TRlt2Bound{bound(constant), iteration + 1};
    if (byIteration != nullptr) byIteration->push_back(done.Bound);
    if (iteration + 1 >= iterations || done.Bound >= stopAt) break;
    if (run != nullptr && run->ShouldEnd()) break;
    LinearToPairs();
    PairsToBlocks();
    if (!ShareTriples(run)) return done;
  }
  return done;
}

std::int64_t TQapRlt2Ascent::ScaleCosts() {
  // Every cost the ascent forms is at most the free part's objective of some placement, below
  // the sum of every magnitude; the assignment solver's duals add a factor m + 1.
  long double reach = 1;
  for (const std::int64_t cost : linear_) reach += static_cast<long double>(std::abs(cost));
  for (const std::int64_t cost : pair_) reach += static_cast<long double>(std::abs(cost));
  reach *= static_cast<long double>(m_ + 1);
  std::int64_t grain = 1;
  while (grain < kRlt2MaxGrain && reach * static_cast<long double>(2 * grain) < kMaxQapReach) {
    grain *= 2;
  }
  for (std::int64_t& cost : linear_) cost *= grain;
  for (std::int64_t& cost : pair_) cost *= grain;
  return grain;
}

std::int64_t TQapRlt2Ascent::Gather(const std::int16_t* positionOf) {
  const std::int64_t cost = node_.Split(form_, positionOf);
  m_ = static_cast<int>(node_.FreeElements.size());
  return cost;
}

void TQapRlt2Ascent::Costs(const std::int16_t* positionOf) {
  const std::size_t stride = Idx(n_);
  const std::int64_t* a = form_.A.data();
  const std::int64_t* b = form_.B.data();
  const int m = m_;
  const std::size_t pairs = Idx(m) * Idx(m);
  node_.LinearCosts(form_, positionOf, linear_);
  pair_.assign(pairs * pairs, 0);
  blockOf_.assign(pairs * pairs, -1);
  std::int32_t blocks = 0;
  for (int x = 0; x < m * m; ++x) {
    const int r = x / m;
    const int c = x % m;
    const int i = node_.FreeElements[Idx(r)];
    const int k = node_.FreePositions[Idx(c)];
    for (int y = 0; y < m * m; ++y) {
      const int s = y / m;
      const int d = y % m;
      if (s == r || d == c) continue;
      pair_[Idx(x) * pairs + Idx(y)] = a[Idx(i) * stride + Idx(node_.FreeElements[Idx(s)])] *
                                       b[Idx(k) * stride + Idx(node_.FreePositions[Idx(d)])];
      if (y > x) {
        blockOf_[Idx(x) * pairs + Idx(y)] = blocks;
        blockOf_[Idx(y) * pairs + Idx(x)] = blocks;
        ++blocks;
      }
    }
  }
  const std::size_t width = m >= 2 ? Idx(m - 2) : 0;
  triple_.assign(Idx(blocks) * width * width, 0);
  sub_.resize(Idx(m) * Idx(m));
}

std::int64_t TQapRlt2Ascent::TwoFree() const {
  const std::size_t pairs = 4;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (int c = 0; c < 2; ++c) {
    const int x = PairOf(0, c);
    const int y = PairOf(1, 1 - c);
    best = std::min(best, linear_[Idx(x)] + linear_[Idx(y)] + pair_[Idx(x) * pairs + Idx(y)] +
                              pair_[Idx(y) * pairs + Idx(x)]);
  }
  return best;
}

bool TQapRlt2Ascent::BlocksToPairs(const TRunControl* run) {
  const int m = m_;
  const int w = m - 2;
  const std::size_t pairs = Idx(m) * Idx(m);
  for (int x = 0; x < m * m; ++x) {
    if (run != nullptr && run->ShouldEnd()) return false;
    for (int y = x + 1; y < m * m; ++y) {
      const std::int32_t block = blockOf_[Idx(x) * pairs + Idx(y)];
      if (block < 0) continue;
      std::int64_t* cells = &triple_[Idx(block) * Idx(w) * Idx(w)];
      const std::int64_t value = assignment_.Solve(cells, w, cells);
      const std::int64_t half = value / 2;
      pair_[Idx(x) * pairs + Idx(y)] += half;
      pair_[Idx(y) * pairs + Idx(x)] += value - half;
    }
  }
  return true;
}

void TQapRlt2Ascent::PairsToLinear() {
  const int m = m_;
  const int w = m - 1;
  const std::size_t pairs = Idx(m) * Idx(m);
  for (int x = 0; x < m * m; ++x) {
    const int r = x / m;
    const int c = x % m;
    std::int64_t* row = &pair_[Idx(x) * pairs];
    std::int64_t* out = sub_.data();
    for (int y = 0; y < m * m; ++y) {
      if (y / m != r && y % m != c) *out++ = row[y];
    }
    linear_[Idx(x)] += assignment_.Solve(sub_.data(), w, sub_.data());
    const std::int64_t* in = sub_.data();
    for (int y = 0; y < m * m; ++y) {
      if (y / m != r && y % m != c) row[y] = *in++;
    }
  }
}

void TQapRlt2Ascent::LinearToPairs() {
  const int m = m_;
  const std::size_t pairs = Idx(m) * Idx(m);
  for (int x = 0; x < m * m; ++x) {
    const int r = x / m;
    const int c = x % m;
    std::int64_t& cost = linear_[Idx(x)];
    // The rows s != r of pair x's costs, each without the column c.
    std::int64_t* row = &pair_[Idx(x) * pairs];
    const std::int64_t share = cost / (m - 1);
    std::int64_t rest = cost % (m - 1);
    for (int s = 0; s < m; ++s) {
      if (s == r) continue;
      const std::int64_t add = NextShare(share, rest);
      for (int d = 0; d < m; ++d) {
        if (d != c) row[PairOf(s, d)] += add;
      }
    }
    cost = 0;
  }
}

void TQapRlt2Ascent::PairsToBlocks() {
  const int m = m_;
  const int w = m - 2;
  const std::size_t pairs = Idx(m) * Idx(m);
  for (int x = 0; x < m * m; ++x) {
    for (int y = x + 1; y < m * m; ++y) {
      const std::int32_t block = blockOf_[Idx(x) * pairs + Idx(y)];
      if (block < 0) continue;
      std::int64_t& forward = pair_[Idx(x) * pairs + Idx(y)];
      std::int64_t& backward = pair_[Idx(y) * pairs + Idx(x)];
      SpreadOverRows(forward + backward, &triple_[Idx(block) * Idx(w) * Idx(w)], w, w, Idx(w), 1);
      forward = 0;
      backward = 0;
    }
  }
}

bool TQapRlt2Ascent::ShareTriples(const TRunControl* run) {
  // Each triple once, as pairs x < y < z: z's element then lies above both others' (the pairs
  // count element first), so the ranks of the elements in each block are fixed and only the
  // positions' ranks vary.
  const int m = m_;
  const std::size_t w = Idx(m - 2);
  const std::size_t pairs = Idx(m) * Idx(m);
  for (int x = 0; x < m * m; ++x) {
    if (run != nullptr && run->ShouldEnd()) return false;
    const int rx = x / m;
    const int cx = x % m;
    const std::int32_t* blocksOfX = &blockOf_[Idx(x) * pairs];
    for (int y = x + 1; y < m * m; ++y) {
      if (blocksOfX[y] < 0) continue;
      const int ry = y / m;
      const int cy = y % m;
      const std::int32_t* blocksOfY = &blockOf_[Idx(y) * pairs];
      std::int64_t* blockXY = &triple_[Idx(blocksOfX[y]) * w * w];
      for (int p = ry + 1; p < m; ++p) {
        std::int64_t* rowXY = blockXY + Idx(p - 2) * w;
        for (int n = 0; n < m; ++n) {
          if (n == cx || n == cy) continue;
          const int z = p * m + n;
          std::int64_t& first = rowXY[RankWithout(n, cx, cy)];
          std::int64_t& second =
              triple_[Idx(blocksOfX[z]) * w * w + Idx(ry - 1) * w + Idx(RankWithout(cy, cx, n))];
          std::int64_t& third =
              triple_[Idx(blocksOfY[z]) * w * w + Idx(rx) * w + Idx(RankWithout(cx, cy, n))];
          const std::int64_t total = first + second + third;
          first = total / 3;
          second = (total - first) / 2;
          third = total - first - second;
        }
      }
    }
  }
  return true;
}

}  // namespace tolvane
