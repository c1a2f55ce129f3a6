#include "problem/qap_symmetry.h"

#include <algorithm>
#include <numeric>

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

int Find(std::vector<int>& parent, int x) {
  while (parent[Idx(x)] != x) {
    parent[Idx(x)] = parent[Idx(parent[Idx(x)])];
    x = parent[Idx(x)];
  }
  return x;
}

void Unite(std::vector<int>& parent, int x, int y) {
  x = Find(parent, x);
  y = Find(parent, y);
  if (x != y) parent[Idx(std::max(x, y))] = std::min(x, y);
}

// Depth-first search for automorphisms: index t goes to image[t], consistent with every
// earlier choice; candidates share t's diagonal entry and sorted row and column.
class TAutomorphismSearch {
 public:
  TAutomorphismSearch(const std::vector<std::int64_t>& m, int n, std::size_t maxFound,
                      std::vector<std::int16_t>& out)
      : m_(m), n_(n), maxFound_(maxFound), out_(out), image_(Idx(n), -1), used_(Idx(n), 0) {
    std::vector<std::vector<std::int64_t>> signature(Idx(n));
    for (int x = 0; x < n; ++x) {
      std::vector<std::int64_t> row, column;
      for (int y = 0; y < n; ++y) {
        if (y == x) continue;
        row.push_back(At(x, y));
        column.push_back(At(y, x));
      }
      std::sort(row.begin(), row.end());
      std::sort(column.begin(), column.end());
      auto& s = signature[Idx(x)];
      s.push_back(At(x, x));
      s.insert(s.end(), row.begin(), row.end());
      s.insert(s.end(), column.begin(), column.end());
    }
    candidates_.resize(Idx(n));
    for (int x = 0; x < n; ++x) {
      for (int y = 0; y < n; ++y) {
        if (signature[Idx(x)] == signature[Idx(y)]) candidates_[Idx(x)].push_back(y);
      }
    }
  }

  std::size_t Run() {
    Extend(0);
    return found_;
  }

 private:
  std::int64_t At(int x, int y) const { return m_[Idx(x) * Idx(n_) + Idx(y)]; }

  void Extend(int t) {
    if (found_ >= maxFound_ || steps_ > kMaxSteps) return;
    if (t == n_) {
      bool identity = true;
      for (int x = 0; x < n_ && identity; ++x) identity = image_[Idx(x)] == x;
      if (!identity) {
        out_.insert(out_.end(), image_.begin(), image_.end());
        ++found_;
      }
      return;
    }
    for (const int x : candidates_[Idx(t)]) {
      ++steps_;
      if (used_[Idx(x)]) continue;
      bool fits = true;
      for (int s = 0; s < t && fits; ++s) {
        const int y = image_[Idx(s)];
        fits = At(y, x) == At(s, t) && At(x, y) == At(t, s);
      }
      if (!fits) continue;
      image_[Idx(t)] = static_cast<std::int16_t>(x);
      used_[Idx(x)] = 1;
      Extend(t + 1);
      used_[Idx(x)] = 0;
      image_[Idx(t)] = -1;
      if (found_ >= maxFound_ || steps_ > kMaxSteps) return;
    }
  }

  static constexpr std::uint64_t kMaxSteps = 2'000'000;
  const std::vector<std::int64_t>& m_;
  int n_;
  std::size_t maxFound_;
  std::vector<std::int16_t>& out_;
  std::vector<std::int16_t> image_;
  std::vector<char> used_;
  std::vector<std::vector<int>> candidates_;
  std::size_t found_ = 0;
  std::uint64_t steps_ = 0;
};

}  // namespace

TQapSymmetry::TQapSymmetry(const std::vector<std::int64_t>& m, int n, std::size_t maxFound)
    : n_(n) {
  const auto at = [&](int x, int y) { return m[Idx(x) * Idx(n) + Idx(y)]; };
  // Twins: exchanging x and y keeps m when their diagonals, their entries with each other
  // and their rows and columns elsewhere agree.
  std::vector<int> parent(Idx(n));
  std::iota(parent.begin(), parent.end(), 0);
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) {
      bool twins = at(x, x) == at(y, y) && at(x, y) == at(y, x);
      for (int z = 0; z < n && twins; ++z) {
        if (z != x && z != y) twins = at(x, z) == at(y, z) && at(z, x) == at(z, y);
      }
      if (twins) {
        Unite(parent, x, y);
        hasTwins_ = true;
      }
    }
  }
  twinClass_.resize(Idx(n));
  for (int x = 0; x < n; ++x) twinClass_[Idx(x)] = Find(parent, x);
  count_ = TAutomorphismSearch(m, n, maxFound, automorphisms_).Run();
}

void TQapSymmetry::Classes(const std::vector<int>& fixed, const std::vector<char>& isFixed,
                           std::vector<int>& classOf) const {
  classOf.resize(Idx(n_));
  std::iota(classOf.begin(), classOf.end(), 0);
  if (Trivial()) return;
  for (std::size_t a = 0; a < count_; ++a) {
    const std::int16_t* image = &automorphisms_[a * Idx(n_)];
    bool keepsFixed = true;
    for (const int x : fixed) {
      if (image[x] != x) {
        keepsFixed = false;
        break;
      }
    }
    if (!keepsFixed) continue;
    for (int x = 0; x < n_; ++x) Unite(classOf, x, image[x]);
  }
  if (hasTwins_) {
    // The first free member of each twin class stands for the others.
    std::vector<int> firstFree(Idx(n_), -1);
    for (int x = 0; x < n_; ++x) {
      if (isFixed[Idx(x)]) continue;
      int& first = firstFree[Idx(twinClass_[Idx(x)])];
      if (first < 0) {
        first = x;
      } else {
        Unite(classOf, first, x);
      }
    }
  }
  for (int x = 0; x < n_; ++x) classOf[Idx(x)] = Find(classOf, x);
}

}  // namespace tolvane
