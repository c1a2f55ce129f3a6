// The row labels through applied placements, the ordering rule with pinned rows, and the
// O(n) price of an exchange against a full recomputation.
#include "problem/row_labels.h"

#include <gtest/gtest.h>

#include <random>

#include "qap_test_support.h"
#include "test_problems.h"

namespace tolvane {
namespace {

using testing::Objective128;
using testing::RandomProblem;
using testing::RandomQapInstance;

// The instance in the user's numbering that problem's rows describe under labels.
TQapInstance LabelledInstance(const TProblem& problem, const TRowLabels& labels) {
  const TQapInstance rows = QapInstanceFromProblem(problem);
  TQapInstance instance = rows;
  for (int k = 0; k < rows.Size; ++k) {
    for (int l = 0; l < rows.Size; ++l) {
      const auto e = [&](int r) { return labels.Elements[static_cast<std::size_t>(r)]; };
      const auto p = [&](int r) { return labels.Positions[static_cast<std::size_t>(r)]; };
      instance.Connections[instance.Index(e(k), e(l))] = rows.C(k, l);
      instance.Distances[instance.Index(p(k), p(l))] = rows.D(k, l);
    }
  }
  return instance;
}

TEST(RowLabels, KeepTheUsersNumberingThroughAppliedPlacements) {
  const TProblem original = RandomProblem(9, 7, 40);
  const TQapInstance users = QapInstanceFromProblem(original);
  TProblem problem = original;
  TRowLabels labels = TRowLabels::Identity(9);
  std::mt19937 random(3);
  for (int step = 0; step < 6; ++step) {
    // The ordering rule, then a random placement by the step of «Применить».
    if (step % 2 == 0) {
      RunPlacement(problem);
    } else {
      std::vector<int> placement = testing::IdentityPlacement(9);
      std::shuffle(placement.begin(), placement.end(), random);
      ApplyPlacement(problem, placement);
    }
    labels = labels.AfterReorder(problem);
    // The matrices are the user's, renumbered; L of the rows' placement is L of the labels'.
    EXPECT_EQ(LabelledInstance(problem, labels).Connections, users.Connections);
    EXPECT_EQ(LabelledInstance(problem, labels).Distances, users.Distances);
    EXPECT_EQ(QapObjective(QapInstanceFromProblem(problem), testing::IdentityPlacement(9)),
              QapObjective(users, labels.Placement()));
  }
  const TRowLabels swapped = labels.Exchanged();
  EXPECT_EQ(swapped.Exchanged(), labels);
  for (int e = 0; e < 9; ++e)
    EXPECT_EQ(
        swapped
            .Placement()[static_cast<std::size_t>(labels.Placement()[static_cast<std::size_t>(e)])],
        e);
}

TEST(RowLabels, TheOrderingRuleKeepsPinnedRows) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    TProblem problem = RandomProblem(8, seed, 30);
    const TQapInstance before = QapInstanceFromProblem(problem);
    TProblem plain = problem;
    RunPlacement(plain);
    // Pinned: rows 2 and 5 stay on their positions.
    const std::vector<bool> pinned = {false, false, true, false, false, true, false, false};
    const TRowLabels identity = TRowLabels::Identity(8);
    const TFixedPairs fixed = RowFixedPairs(identity, pinned);
    ASSERT_EQ(fixed, (TFixedPairs{{2, 2}, {5, 5}}));
    const TPlacementLengths lengths = RunPlacementKeeping(problem, fixed);
    const TRowLabels after = identity.AfterReorder(problem);
    const std::vector<int> placement = after.Placement();
    EXPECT_EQ(placement[2], 2);
    EXPECT_EQ(placement[5], 5);
    EXPECT_EQ(lengths.LFinal, QapLength(before, placement));
    // Without pins it is the written rule itself.
    TProblem unpinned = RandomProblem(8, seed, 30);
    RunPlacementKeeping(unpinned, {});
    EXPECT_TRUE(testing::SameProblem(unpinned, plain));
  }
}

TEST(QapSwapDelta, EqualsTheChangeOfTheWholeObjective) {
  for (const bool symmetric : {true, false}) {
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
      const TQapInstance instance = RandomQapInstance(11, seed, 65535, symmetric, symmetric, true);
      std::vector<int> placement = testing::IdentityPlacement(11);
      std::shuffle(placement.begin(), placement.end(), std::mt19937(static_cast<unsigned>(seed)));
      for (int a = 0; a < 11; ++a) {
        for (int b = 0; b < 11; ++b) {
          std::vector<int> swapped = placement;
          std::swap(swapped[static_cast<std::size_t>(a)], swapped[static_cast<std::size_t>(b)]);
          EXPECT_EQ(static_cast<testing::TInt128>(QapSwapDelta(instance, placement, a, b)),
                    Objective128(instance, swapped) - Objective128(instance, placement));
        }
      }
    }
  }
}

}  // namespace
}  // namespace tolvane
