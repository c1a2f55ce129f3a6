#include "problem/fixed_pairs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(FixedPairsTest, CheckNamesTheFaultyPair) {
  struct TCase {
    TFixedPairs Pairs;
    const char* Message;  // empty when the pairs are taken
  };
  const TCase cases[] = {
      {{}, ""},
      {{{0, 4}, {4, 0}, {2, 2}}, ""},
      {{{5, 1}}, "fixed pair 6:2: element 6 is outside 1 .. 5"},
      {{{-1, 1}}, "fixed pair 0:2: element 0 is outside 1 .. 5"},
      {{{1, 5}}, "fixed pair 2:6: position 6 is outside 1 .. 5"},
      {{{1, 2}, {3, 4}, {1, 0}}, "fixed pairs 2:3 and 2:1 pin element 2 twice"},
      {{{1, 2}, {3, 2}}, "fixed pairs 2:3 and 4:3 both take position 3"},
      // The same pair twice pins its element twice.
      {{{1, 2}, {1, 2}}, "fixed pairs 2:3 and 2:3 pin element 2 twice"},
  };
  for (const TCase& c : cases) {
    const auto checked = CheckFixedPairs(c.Pairs, 5);
    EXPECT_EQ(checked.Ok(), std::string(c.Message).empty()) << c.Message;
    EXPECT_EQ(checked.Message(), c.Message);
    if (!checked) {
      EXPECT_EQ(checked.Kind(), TProblemFault::BadFixedPairs);
    }
  }
}

TEST(FixedPairsTest, ApplyingPairsKeepsAPlacementAndTouchesOnlyWhatItMust) {
  const std::vector<int> start{0, 1, 2, 3, 4, 5};
  // Chained pins: 0 -> 3 moves 3 onto 0's old place, then 3 -> 5 moves it again.
  const TFixedPairs pairs{{0, 3}, {3, 5}};
  const std::vector<int> placement = WithFixedPairs(start, pairs);
  EXPECT_EQ(placement, (std::vector<int>{3, 1, 2, 5, 4, 0}));
  EXPECT_TRUE(KeepsFixedPairs(placement, pairs));
  EXPECT_FALSE(KeepsFixedPairs(start, pairs));
  // Pairs a placement keeps already change nothing.
  EXPECT_EQ(WithFixedPairs(placement, pairs), placement);
  EXPECT_EQ(PinnedPositions(pairs, 6), (std::vector<int>{3, -1, -1, 5, -1, -1}));
}

}  // namespace
}  // namespace tolvane
