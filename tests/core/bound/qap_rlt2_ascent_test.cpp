#include "bound/qap_rlt2_ascent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bound/qap_dual_ascent.h"
#include "problem/qap_work_form.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

const testing::TRandomCase kCases[] = {
    // n, symmetric C, symmetric D, diagonals, largest entry, seed
    {5, true, true, false, 9, 1},   {6, false, false, false, 9, 2}, {6, true, true, false, 50, 3},
    {7, true, false, false, 20, 4}, {7, false, true, true, 20, 5},  {7, true, true, false, 3, 6},
    {7, false, false, true, 40, 7},
};

std::vector<std::int16_t> NodeOf(const std::vector<int>& pinned) {
  std::vector<std::int16_t> node;
  node.reserve(pinned.size());
  for (const int p : pinned) node.push_back(static_cast<std::int16_t>(p));
  return node;
}

// At nodes of every depth: each iteration's bound lies at or below the best completion, never
// below the one before, starts at the level-1 ascent's first and stays at or above the level-1
// ascent's bound after as many iterations; with two free elements it is the best completion.
TEST(QapRlt2AscentTest, BoundsNodesBelowTheirBestCompletion) {
  constexpr int kIterations = 8;
  for (const testing::TRandomCase& c : kCases) {
    const TQapInstance instance = testing::RandomQapInstanceOf(c);
    const auto form = MakeQapWorkForm(instance);
    ASSERT_TRUE(form.Ok()) << form.Message();
    TQapRlt2Ascent ascent(*form);
    TQapDualAscent levelOne(*form);
    std::mt19937_64 random(c.Seed);
    for (int pins = 0; pins <= c.Size - 2; ++pins) {
      SCOPED_TRACE(::testing::Message()
                   << "n " << c.Size << " seed " << c.Seed << " pins " << pins);
      const std::vector<int> pinned = testing::RandomPinnedPositions(c.Size, pins, random);
      const std::vector<std::int16_t> node = NodeOf(pinned);
      const std::int64_t best = form->Scale * testing::BruteForceObjective(instance, pinned);
      std::vector<std::int64_t> byIteration;
      const auto bound = ascent.Bound(node.data(), kIterations, nullptr,
                                      std::numeric_limits<std::int64_t>::max(), &byIteration);
      ASSERT_TRUE(bound.Ok()) << bound.Message();
      ASSERT_FALSE(byIteration.empty());
      EXPECT_EQ(bound->Bound, byIteration.back());
      EXPECT_EQ(bound->Iterations, static_cast<int>(byIteration.size()));
      EXPECT_LE(bound->Bound, best);
      if (c.Size - pins == 2) {
        EXPECT_EQ(bound->Bound, best);
        continue;
      }
      ASSERT_EQ(byIteration.size(), static_cast<std::size_t>(kIterations));
      for (int t = 0; t < kIterations; ++t) {
        const std::size_t at = static_cast<std::size_t>(t);
        if (t > 0) {
          EXPECT_GE(byIteration[at], byIteration[at - 1]) << "iteration " << t + 1;
        }
        const std::int64_t levelOneBound = levelOne.Bound(node.data(), t + 1);
        if (t == 0) {
          EXPECT_EQ(byIteration[at], levelOneBound);
        }
        EXPECT_GE(byIteration[at], levelOneBound) << "iteration " << t + 1;
      }
    }
  }
}

// Pinned figures, so that a change of the steps shows: the level-2 bound rises past the level-1
// bound of the same iterations, up to the optimum of these small problems; with entries of
// 0 .. 2 the costs spread over many cells are mostly remainders, where an ascent in the
// problem's own units stalls.
TEST(QapRlt2AscentTest, ReachesPinnedValues) {
  struct TPin {
    std::uint64_t Seed;
    std::int64_t MaxEntry;
    std::int64_t First, LevelOne, LevelTwo, Optimum;  // form units, after 1 and 20 iterations
  };
  const TPin kPins[] = {{11, 30, 5902, 6325, 6468, 6468}, {12, 2, 18, 18, 19, 20}};
  for (const TPin& pin : kPins) {
    SCOPED_TRACE(::testing::Message() << "seed " << pin.Seed);
    const TQapInstance instance =
        testing::RandomQapInstance(7, pin.Seed, pin.MaxEntry, true, true, false);
    const auto form = MakeQapWorkForm(instance);
    ASSERT_TRUE(form.Ok()) << form.Message();
    const std::vector<std::int16_t> root(7, -1);
    TQapRlt2Ascent ascent(*form);
    TQapDualAscent levelOne(*form);
    std::vector<std::int64_t> byIteration;
    ASSERT_TRUE(
        ascent
            .Bound(root.data(), 20, nullptr, std::numeric_limits<std::int64_t>::max(), &byIteration)
            .Ok());
    EXPECT_EQ(form->Scale * testing::BruteForceObjective(instance), pin.Optimum);
    EXPECT_EQ(byIteration.front(), pin.First);
    EXPECT_EQ(levelOne.Bound(root.data(), 20), pin.LevelOne);
    EXPECT_EQ(byIteration.back(), pin.LevelTwo);
  }
}

// With distances near 2^31 the costs leave the scaled grain little room: the first iteration
// is still the level-1 ascent's, the bound at or below the optimum, and it still rises.
TEST(QapRlt2AscentTest, LargeEntriesStayBelowTheOptimum) {
  for (const std::uint64_t seed : {1U, 2U}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const TQapInstance instance = testing::LargeQapInstance(6, 1000, 2147483647, 1000000, seed);
    const auto form = MakeQapWorkForm(instance);
    ASSERT_TRUE(form.Ok()) << form.Message();
    const std::vector<std::int16_t> root(6, -1);
    TQapRlt2Ascent ascent(*form);
    std::vector<std::int64_t> byIteration;
    ASSERT_TRUE(
        ascent
            .Bound(root.data(), 10, nullptr, std::numeric_limits<std::int64_t>::max(), &byIteration)
            .Ok());
    EXPECT_EQ(byIteration.front(), TQapDualAscent(*form).Bound(root.data(), 1));
    EXPECT_LE(byIteration.back(), form->Scale * testing::BruteForceObjective(instance));
    EXPECT_GT(byIteration.back(), byIteration.front());
    for (std::size_t t = 1; t < byIteration.size(); ++t) {
      EXPECT_GE(byIteration[t], byIteration[t - 1]);
    }
  }
}

// The run's end and stopAt end the ascent after a full iteration; the first always completes.
TEST(QapRlt2AscentTest, StopsAfterAFullIteration) {
  const TQapInstance instance = testing::RandomQapInstance(7, 3, 20, true, true, false);
  const auto form = MakeQapWorkForm(instance);
  ASSERT_TRUE(form.Ok()) << form.Message();
  const std::vector<std::int16_t> root(7, -1);
  TQapRlt2Ascent ascent(*form);
  const auto one = ascent.Bound(root.data(), 1);
  ASSERT_TRUE(one.Ok());

  TRunControl stopped;
  stopped.RequestStop();
  const auto afterStop = ascent.Bound(root.data(), 50, &stopped);
  ASSERT_TRUE(afterStop.Ok());
  EXPECT_EQ(afterStop->Iterations, 1);
  EXPECT_EQ(afterStop->Bound, one->Bound);

  const auto reached = ascent.Bound(root.data(), 50, nullptr, one->Bound);
  ASSERT_TRUE(reached.Ok());
  EXPECT_EQ(reached->Iterations, 1);
}

// Past the memory budget the bound refuses, naming the limit and the node's free elements,
// before it takes any memory; at a node with few enough free elements it bounds.
TEST(QapRlt2AscentTest, RefusesPastTheMemoryLimit) {
  const int n = kMaxRlt2FreeElements + 1;
  const TQapInstance instance = testing::RandomQapInstance(n, 1, 9, true, true, false);
  const auto form = MakeQapWorkForm(instance);
  ASSERT_TRUE(form.Ok()) << form.Message();
  TQapRlt2Ascent ascent(*form);
  std::vector<std::int16_t> node(static_cast<std::size_t>(n), -1);
  const auto refused = ascent.Bound(node.data(), 1);
  ASSERT_FALSE(refused.Ok());
  EXPECT_EQ(refused.Kind(), TProblemFault::OutOfRange);
  EXPECT_EQ(refused.Message(),
            "the level-2 RLT bound takes at most 26 free elements (its costs of three pairs "
            "fill 933 MiB there, 1181 MiB with 27); this node has 27");
  for (int i = 0; i < n - 8; ++i) node[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  EXPECT_TRUE(ascent.Bound(node.data(), 1).Ok());
}

}  // namespace
}  // namespace tolvane
