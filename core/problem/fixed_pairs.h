// Fixed pairs: elements the user has pinned to positions. A run given fixed pairs considers
// only the placements that keep every one of them; its lengths and bounds are those of that
// restricted problem.
#pragma once

#include <string>
#include <vector>

#include "problem/qap_instance.h"
#include "problem/result.h"

namespace tolvane {

// Element Element (counted from 0) must sit on position Position (counted from 0).
struct TFixedPair {
  int Element = 0;
  int Position = 0;
  friend bool operator==(const TFixedPair&, const TFixedPair&) = default;
};
using TFixedPairs = std::vector<TFixedPair>;

// Refuses (BadFixedPairs, with a one-line message counting from 1) a pair whose element or
// position lies outside 0 .. size - 1, and two pairs on one element or on one position.
TResult<void, TProblemFault> CheckFixedPairs(const TFixedPairs& pairs, int size);

// True when placement puts every pinned element on its position.
bool KeepsFixedPairs(const std::vector<int>& placement, const TFixedPairs& pairs);

// The placement with every pair applied: each pinned element exchanges positions with the
// element that held its position. Pairs must pass CheckFixedPairs; elements that are not
// pinned keep their positions where they can.
std::vector<int> WithFixedPairs(std::vector<int> placement, const TFixedPairs& pairs);

// True when the two lists fix the same pairs, in any order.
bool SameFixedPairs(TFixedPairs x, TFixedPairs y);

// position of each element, -1 where it is free (the proof's and the bound's node form).
std::vector<int> PinnedPositions(const TFixedPairs& pairs, int size);

}  // namespace tolvane
