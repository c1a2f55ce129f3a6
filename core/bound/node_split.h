// What the dual ascents start a node from: its free elements and positions, its fixed
// elements, the objective among those and each free pair's linear cost, and the even integer shares
// they spread costs in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "problem/qap_work_form.h"

namespace tolvane {

struct TNodeSplit {
  std::vector<int> FreeElements, FreePositions, FixedElements;
  std::vector<char> Taken;  // by position: held by a fixed element

  // Fills the lists for the node where element i sits on positionOf[i] (free where < 0) and
  // returns the objective among its fixed elements.
  std::int64_t Split(const TQapWorkForm& form, const std::int16_t* positionOf) {
    const auto idx = [](int i) { return static_cast<std::size_t>(i); };
    const int n = form.Size;
    FreeElements.clear();
    FreePositions.clear();
    FixedElements.clear();
    Taken.assign(idx(n), 0);
    for (int i = 0; i < n; ++i) {
      if (positionOf[i] < 0) {
        FreeElements.push_back(i);
      } else {
        FixedElements.push_back(i);
        Taken[idx(positionOf[i])] = 1;
      }
    }
    for (int k = 0; k < n; ++k) {
      if (!Taken[idx(k)]) FreePositions.push_back(k);
    }
    const std::int64_t* a = form.A.data();
    const std::int64_t* b = form.B.data();
    std::int64_t cost = 0;
    for (const int i : FixedElements) {
      for (const int j : FixedElements) {
        cost += a[idx(i) * idx(n) + idx(j)] * b[idx(positionOf[i]) * idx(n) + idx(positionOf[j])];
      }
    }
    return cost;
  }

  // The cost of each free element r on each free position c (at r * m + c, m free elements)
  // with itself and with the fixed elements, for the node Split last filled.
  void LinearCosts(const TQapWorkForm& form, const std::int16_t* positionOf,
                   std::vector<std::int64_t>& linear) const {
    const auto idx = [](int i) { return static_cast<std::size_t>(i); };
    const std::size_t stride = idx(form.Size);
    const std::size_t m = FreeElements.size();
    const std::int64_t* a = form.A.data();
    const std::int64_t* b = form.B.data();
    linear.assign(m * m, 0);
    for (std::size_t r = 0; r < m; ++r) {
      const std::size_t i = idx(FreeElements[r]);
      for (std::size_t c = 0; c < m; ++c) {
        const std::size_t k = idx(FreePositions[c]);
        std::int64_t sum = a[i * stride + i] * b[k * stride + k];
        for (const int j : FixedElements) {
          const std::size_t q = idx(positionOf[j]);
          sum += a[i * stride + idx(j)] * b[k * stride + q] +
                 a[idx(j) * stride + i] * b[q * stride + k];
        }
        linear[r * m + c] = sum;
      }
    }
  }
};

// The next of a run of near-equal integer shares of a total: share = total / parts and rest =
// total % parts at the start; one more (one less for a negative total) while rest lasts, so
// that the shares add up to the total exactly.
inline std::int64_t NextShare(std::int64_t share, std::int64_t& rest) {
  if (rest > 0) {
    --rest;
    return share + 1;
  }
  if (rest < 0) {
    ++rest;
    return share - 1;
  }
  return share;
}

}  // namespace tolvane
