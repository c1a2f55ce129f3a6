// Fixed pairs across the search, the bound and the proof, against a brute force over the
// placements that keep them.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "bound/lower_bound.h"
#include "exact/proof_split.h"
#include "exact/qap_exact.h"
#include "exact/search_then_prove.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_work_form.h"
#include "qap_test_support.h"
#include "search/qap_search.h"

namespace tolvane {
namespace {

// The least objective over the placements that keep pairs.
std::int64_t PinnedBruteForce(const TQapInstance& instance, const TFixedPairs& pairs) {
  return testing::BruteForceObjective(instance, PinnedPositions(pairs, instance.Size));
}

// count distinct elements on distinct positions, drawn at random.
TFixedPairs RandomPairs(int n, int count, std::mt19937_64& random) {
  std::vector<int> elements(static_cast<std::size_t>(n)), positions(elements.size());
  std::iota(elements.begin(), elements.end(), 0);
  std::iota(positions.begin(), positions.end(), 0);
  std::shuffle(elements.begin(), elements.end(), random);
  std::shuffle(positions.begin(), positions.end(), random);
  TFixedPairs pairs;
  for (int k = 0; k < count; ++k) {
    pairs.push_back(
        {elements[static_cast<std::size_t>(k)], positions[static_cast<std::size_t>(k)]});
  }
  return pairs;
}

struct TPinnedCase {
  int Size;
  int Pins;
  bool Symmetric;  // symmetric matrices, where the proof uses its symmetry classes
  std::uint64_t Seed;
};

// From no pin to every element pinned, asymmetric and symmetric (grid-like ties included by
// the small entries), up to n = 9.
constexpr TPinnedCase kCases[] = {
    {3, 1, false, 1}, {4, 2, true, 2},   {5, 0, false, 3},  {5, 5, false, 4}, {6, 1, true, 5},
    {6, 3, false, 6}, {7, 2, false, 7},  {7, 4, true, 8},   {8, 1, false, 9}, {8, 6, true, 10},
    {9, 2, true, 11}, {9, 3, false, 12}, {6, 5, false, 13},
};

TEST(PinnedRunsTest, EveryMethodKeepsThePinsAndTheProofEqualsBruteForce) {
  for (const TPinnedCase& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << "n " << c.Size << " pins " << c.Pins << " seed " << c.Seed);
    std::mt19937_64 random(c.Seed);
    const TQapInstance instance =
        testing::RandomQapInstance(c.Size, c.Seed, 4, c.Symmetric, c.Symmetric, false);
    const TFixedPairs pairs = RandomPairs(c.Size, c.Pins, random);
    const std::int64_t optimum = PinnedBruteForce(instance, pairs);
    const std::vector<int> start = testing::IdentityPlacement(c.Size);

    const auto bound = QapObjectiveLowerBound(instance, pairs);
    ASSERT_TRUE(bound) << bound.Message();
    EXPECT_LE(*bound, optimum);

    for (const int threads : {1, 2}) {
      TQapSearchOptions search;
      search.Iterations = 2000;
      search.Threads = threads;
      search.Seed = c.Seed;
      search.Fixed = pairs;
      TRunControl run;
      const auto searched = ImproveQapPlacement(instance, start, search, run);
      ASSERT_TRUE(searched) << searched.Message();
      EXPECT_TRUE(KeepsFixedPairs(searched->Placement, pairs));
      EXPECT_GE(searched->Objective, optimum);
      EXPECT_LE(searched->Objective, QapObjective(instance, WithFixedPairs(start, pairs)));

      TQapExactOptions exact;
      exact.Threads = threads;
      exact.Fixed = pairs;
      const auto proof = SolveQapExact(instance, start, exact, run);
      ASSERT_TRUE(proof) << proof.Message();
      EXPECT_TRUE(proof->Proven);
      EXPECT_EQ(proof->Objective, optimum);
      EXPECT_EQ(proof->BoundObjective, optimum);
      EXPECT_TRUE(KeepsFixedPairs(proof->Placement, pairs));
    }

    TSearchThenProveOptions both;
    both.Fixed = pairs;
    TRunControl run;
    const auto proven = SearchThenProve(instance, start, both, run);
    ASSERT_TRUE(proven) << proven.Message();
    EXPECT_TRUE(proven->Proven);
    EXPECT_EQ(proven->Objective, optimum);
    EXPECT_TRUE(KeepsFixedPairs(proven->Placement, pairs));
  }
}

TEST(PinnedRunsTest, FaultyPinsAreRefusedByEveryMethod) {
  const TQapInstance instance = testing::RandomQapInstance(6, 1, 9, false, false, false);
  const std::vector<int> start = testing::IdentityPlacement(6);
  const TFixedPairs pairs{{1, 2}, {3, 2}};
  TRunControl run;
  TQapSearchOptions search;
  search.Fixed = pairs;
  TQapExactOptions exact;
  exact.Fixed = pairs;
  TSearchThenProveOptions both;
  both.Fixed = pairs;
  const std::string message = "fixed pairs 2:3 and 4:3 both take position 3";
  const auto searched = ImproveQapPlacement(instance, start, search, run);
  const auto proof = SolveQapExact(instance, start, exact, run);
  const auto proven = SearchThenProve(instance, start, both, run);
  const auto bound = QapObjectiveLowerBound(instance, pairs);
  EXPECT_EQ(searched.Message(), message);
  EXPECT_EQ(proof.Message(), message);
  EXPECT_EQ(proven.Message(), message);
  EXPECT_EQ(bound.Message(), message);
  EXPECT_EQ(proven.Kind(), TProblemFault::BadFixedPairs);
}

// On a 2 x 4 grid (every cell has three mirror images) the split places the first element on
// one position of each class only, or, when the grid is the connections, the first position on
// one element of each class; the parts still hold the optimum and keep the pins. With a pin no
// mirror keeps it, and nothing is left out.
TEST(PinnedRunsTest, ASplitLeavesOutMirrorImages) {
  constexpr std::uint64_t kMany = std::numeric_limits<std::uint64_t>::max();
  struct TCase {
    TFixedPairs Pins;
    int Depth;
    bool GridAsConnections;
    std::uint64_t FewestLeftOut, MostLeftOut;
  };
  for (const TCase& c :
       {TCase{{}, 1, false, 6, 6}, TCase{{}, 2, false, 6, kMany}, TCase{{{7, 0}}, 1, false, 0, 0},
        TCase{{}, 1, true, 6, 6}, TCase{{}, 2, true, 6, kMany}, TCase{{{0, 5}}, 2, true, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.Pins.size() << " pins, depth " << c.Depth
                                      << (c.GridAsConnections ? ", grid as C" : ""));
    TQapInstance instance = testing::RandomQapInstance(8, 31, 9, true, true, false);
    (c.GridAsConnections ? instance.Connections : instance.Distances) =
        testing::GridDistances(2, 4);
    const std::int64_t optimum = PinnedBruteForce(instance, c.Pins);
    const auto split = SplitQapProof(instance, c.Pins, c.Depth, optimum + 1);
    ASSERT_TRUE(split) << split.Message();
    EXPECT_GE(split->Equivalent, c.FewestLeftOut);
    EXPECT_LE(split->Equivalent, c.MostLeftOut);
    std::int64_t joined = std::numeric_limits<std::int64_t>::max();
    for (const TProofPart& part : split->Parts) {
      ASSERT_TRUE(KeepsFixedPairs(PinnedPositions(part.Fixed, 8), c.Pins));
      ASSERT_EQ(part.Fixed.size(), c.Pins.size() + static_cast<std::size_t>(c.Depth));
      const std::int64_t partOptimum = PinnedBruteForce(instance, part.Fixed);
      EXPECT_LE(part.BoundObjective, partOptimum);
      joined = std::min(joined, partOptimum);
    }
    EXPECT_EQ(joined, optimum);
  }
}

// A proof in parts: the parts at depth 2 together hold the optimum (dropped nodes hold
// nothing below the best objective given), each part's bound is valid, and a part proved below
// an outside objective finds the optimum when it lies below and reports the objective itself
// as its bound when nothing does.
TEST(PinnedRunsTest, PartsOfASplitProofJoinToTheOptimum) {
  for (const std::uint64_t seed : {21u, 22u, 23u}) {
    SCOPED_TRACE(seed);
    const TQapInstance instance =
        testing::RandomQapInstance(7, seed, 9, seed % 2 == 0, true, false);
    const TFixedPairs pins{{6, 2}};
    const std::int64_t optimum = PinnedBruteForce(instance, pins);
    const std::int64_t upper = optimum + 3;
    const auto split = SplitQapProof(instance, pins, 2, upper);
    ASSERT_TRUE(split) << split.Message();
    ASSERT_FALSE(split->Parts.empty());
    std::int64_t joined = upper;
    for (const TProofPart& part : split->Parts) {
      ASSERT_TRUE(KeepsFixedPairs(PinnedPositions(part.Fixed, 7), pins));
      ASSERT_EQ(part.Fixed.size(), 3u);
      const std::int64_t partOptimum = PinnedBruteForce(instance, part.Fixed);
      EXPECT_LE(part.BoundObjective, partOptimum);

      TQapExactOptions options;
      options.Fixed = part.Fixed;
      options.UpperObjective = upper;
      options.Threads = 1;
      TRunControl run;
      const auto proof = SolveQapExact(instance, testing::IdentityPlacement(7), options, run);
      ASSERT_TRUE(proof) << proof.Message();
      EXPECT_FALSE(proof->Cancelled || proof->TimedOut);
      if (partOptimum < upper) {
        EXPECT_EQ(proof->Objective, partOptimum);
        EXPECT_TRUE(proof->Proven);
      } else {
        EXPECT_EQ(proof->BoundObjective, upper);
        EXPECT_FALSE(proof->Proven);
      }
      joined = std::min(joined, proof->Objective < upper ? proof->Objective : upper);
    }
    EXPECT_EQ(joined, optimum);
  }
}

// A problem is checked once, range rule first, then the pins; the stages given the checked
// problem still refuse what is theirs to check (the start), and pins other than the checked
// ones are a caller's bug.
TEST(CheckedProblem, ChecksOnceInOrderAndStagesCheckTheirOwnInputs) {
  TQapInstance tooLarge = testing::LargeQapInstance(3, 0, 2147483647, 0, 4);
  for (std::int64_t& value : tooLarge.Connections) value = 2147483647;
  const TFixedPairs twice{{0, 1}, {0, 2}};
  const auto range = CheckQapProblem(tooLarge, twice);
  ASSERT_FALSE(range.Ok());
  EXPECT_EQ(range.Kind(), TProblemFault::OutOfRange);
  EXPECT_EQ(range.Message(), CheckQapRange(tooLarge).Message());

  const TQapInstance instance = testing::RandomQapInstance(7, 11, 9, true, true, false);
  const auto pins = CheckQapProblem(instance, twice);
  ASSERT_FALSE(pins.Ok());
  EXPECT_EQ(pins.Kind(), TProblemFault::BadFixedPairs);
  EXPECT_EQ(pins.Message(), CheckFixedPairs(twice, instance.Size).Message());

  const TFixedPairs fixed{{2, 5}};
  const auto problem = CheckQapProblem(instance, fixed);
  ASSERT_TRUE(problem.Ok()) << problem.Message();
  const std::vector<int> notAPlacement{0, 0, 1, 2, 3, 4, 5};
  TRunControl run;
  TQapExactOptions exact;
  exact.Fixed = fixed;
  const auto proof = SolveQapExact(*problem, notAPlacement, exact, run);
  ASSERT_FALSE(proof.Ok());
  EXPECT_EQ(proof.Kind(), TProblemFault::NotAPlacement);
  TQapSearchOptions search;
  search.Fixed = fixed;
  const auto searched = ImproveQapPlacement(*problem, notAPlacement, search, run);
  ASSERT_FALSE(searched.Ok());
  EXPECT_EQ(searched.Kind(), TProblemFault::NotAPlacement);

  const std::vector<int> start = testing::IdentityPlacement(instance.Size);
  exact.Fixed = {{2, 4}};
  EXPECT_THROW((void)SolveQapExact(*problem, start, exact, run), std::logic_error);
  search.Fixed = {};
  EXPECT_THROW((void)ImproveQapPlacement(*problem, start, search, run), std::logic_error);
  // With the checked pins, the proof from the checked problem is the proof from the instance.
  exact.Fixed = fixed;
  const auto checkedProof = SolveQapExact(*problem, start, exact, run);
  ASSERT_TRUE(checkedProof.Ok()) << checkedProof.Message();
  EXPECT_TRUE(checkedProof->Proven);
  EXPECT_EQ(checkedProof->Objective, PinnedBruteForce(instance, fixed));
}

}  // namespace
}  // namespace tolvane
