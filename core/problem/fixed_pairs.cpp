#include "problem/fixed_pairs.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

std::string PairText(const TFixedPair& pair) {
  return std::to_string(pair.Element + 1) + ":" + std::to_string(pair.Position + 1);
}

}  // namespace

TResult<void, TProblemFault> CheckFixedPairs(const TFixedPairs& pairs, int size) {
  // Which pair pinned each element and took each position (maps: the size may be far larger
  // than the pairs).
  std::map<int, std::size_t> pairOfElement, pairOfPosition;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const TFixedPair& pair = pairs[k];
    if (pair.Element < 0 || pair.Element >= size) {
      return {TProblemFault::BadFixedPairs, "fixed pair " + PairText(pair) + ": element " +
                                                std::to_string(pair.Element + 1) +
                                                " is outside 1 .. " + std::to_string(size)};
    }
    if (pair.Position < 0 || pair.Position >= size) {
      return {TProblemFault::BadFixedPairs, "fixed pair " + PairText(pair) + ": position " +
                                                std::to_string(pair.Position + 1) +
                                                " is outside 1 .. " + std::to_string(size)};
    }
    if (const auto [at, added] = pairOfElement.emplace(pair.Element, k); !added) {
      return {TProblemFault::BadFixedPairs, "fixed pairs " + PairText(pairs[at->second]) + " and " +
                                                PairText(pair) + " pin element " +
                                                std::to_string(pair.Element + 1) + " twice"};
    }
    if (const auto [at, added] = pairOfPosition.emplace(pair.Position, k); !added) {
      return {TProblemFault::BadFixedPairs, "fixed pairs " + PairText(pairs[at->second]) + " and " +
                                                PairText(pair) + " both take position " +
                                                std::to_string(pair.Position + 1)};
    }
  }
  return {};
}

bool KeepsFixedPairs(const std::vector<int>& placement, const TFixedPairs& pairs) {
  for (const TFixedPair& pair : pairs) {
    if (pair.Element < 0 || Idx(pair.Element) >= placement.size() ||
        placement[Idx(pair.Element)] != pair.Position) {
      return false;
    }
  }
  return true;
}

std::vector<int> WithFixedPairs(std::vector<int> placement, const TFixedPairs& pairs) {
  std::vector<int> elementAt(placement.size());
  for (std::size_t i = 0; i < placement.size(); ++i)
    elementAt[Idx(placement[i])] = static_cast<int>(i);
  for (const TFixedPair& pair : pairs) {
    const int holder = elementAt[Idx(pair.Position)];
    const int left = placement[Idx(pair.Element)];
    std::swap(placement[Idx(pair.Element)], placement[Idx(holder)]);
    elementAt[Idx(left)] = holder;
    elementAt[Idx(pair.Position)] = pair.Element;
  }
  return placement;
}

std::vector<int> PinnedPositions(const TFixedPairs& pairs, int size) {
  std::vector<int> positionOf(Idx(size), -1);
  for (const TFixedPair& pair : pairs) positionOf[Idx(pair.Element)] = pair.Position;
  return positionOf;
}

bool SameFixedPairs(TFixedPairs x, TFixedPairs y) {
  const auto order = [](const TFixedPair& p, const TFixedPair& q) {
    return p.Element != q.Element ? p.Element < q.Element : p.Position < q.Position;
  };
  std::sort(x.begin(), x.end(), order);
  std::sort(y.begin(), y.end(), order);
  return x == y;
}

}  // namespace tolvane
