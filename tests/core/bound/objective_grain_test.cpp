#include "bound/objective_grain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "qap_test_support.h"

namespace tolvane {
namespace {

using testing::RandomPinnedPositions;
using testing::RandomQapMatrix;

struct TGrainCase {
  const char* Name;
  bool SymmetricC;
  bool SymmetricD;
  bool Diagonals;
  std::int64_t FactorC;  // every entry of C a multiple of it, so that the grain has a factor
  std::int64_t ShiftD;   // added to every entry of D, negative entries included
};

class ObjectiveGrainAgainstBruteForce : public ::testing::TestWithParam<TGrainCase> {};

// Every placement that keeps the pins has an objective of the grain's residue class, and the
// grain's step divides the gcd of the true differences (so it never claims more than holds).
TEST_P(ObjectiveGrainAgainstBruteForce, EveryPlacementOnTheGrain) {
  const TGrainCase& c = GetParam();
  std::mt19937_64 random(11);
  for (int n = 3; n <= 6; ++n) {
    for (int pins = 0; pins + 1 < n; ++pins) {
      TQapInstance instance;
      instance.Size = n;
      instance.Connections = RandomQapMatrix(n, random, 6, c.SymmetricC, c.Diagonals);
      for (std::int64_t& entry : instance.Connections) entry *= c.FactorC;
      instance.Distances = RandomQapMatrix(n, random, 6, c.SymmetricD, c.Diagonals);
      for (std::int64_t& entry : instance.Distances) entry += c.ShiftD;
      const std::vector<int> pinned = RandomPinnedPositions(n, pins, random);
      TFixedPairs fixed;
      for (int i = 0; i < n; ++i) {
        if (pinned[static_cast<std::size_t>(i)] >= 0) {
          fixed.push_back({i, pinned[static_cast<std::size_t>(i)]});
        }
      }
      const TObjectiveGrain grain = QapObjectiveGrain(instance, fixed);

      std::vector<int> p(static_cast<std::size_t>(n));
      std::iota(p.begin(), p.end(), 0);
      std::vector<std::int64_t> objectives;
      do {
        if (KeepsFixedPairs(p, fixed)) objectives.push_back(QapObjective(instance, p));
      } while (std::next_permutation(p.begin(), p.end()));
      const std::int64_t least = *std::min_element(objectives.begin(), objectives.end());
      std::int64_t trueStep = 0;
      for (const std::int64_t objective : objectives) {
        trueStep = std::gcd(trueStep, objective - least);
      }
      SCOPED_TRACE(::testing::Message() << "n " << n << " pins " << pins << " step " << grain.Step
                                        << " true step " << trueStep);
      if (grain.Step == 0) {
        EXPECT_EQ(trueStep, 0);
        EXPECT_EQ(grain.Residue, least);
      } else {
        EXPECT_EQ(trueStep % grain.Step, 0);
        for (const std::int64_t objective : objectives) {
          EXPECT_EQ(((objective - grain.Residue) % grain.Step + grain.Step) % grain.Step, 0);
        }
      }
      // A bound anywhere up to the optimum rounds up to at most the optimum.
      for (std::int64_t below = 0; below <= 2 * std::max<std::int64_t>(grain.Step, 1); ++below) {
        const std::int64_t rounded = grain.RoundUp(least - below);
        EXPECT_GE(rounded, least - below);
        EXPECT_LE(rounded, least);
      }
      if (c.SymmetricC && c.SymmetricD && !c.Diagonals) {
        // Every L whole: the objective is even, so half a unit below the optimum proves it.
        EXPECT_TRUE(grain.Step == 0 || grain.Step % 2 == 0);
        EXPECT_EQ(grain.RoundUp(least - 1), least);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectiveGrainAgainstBruteForce,
    ::testing::Values(TGrainCase{"Symmetric", true, true, false, 1, 0},
                      TGrainCase{"SymmetricTimesThree", true, true, false, 3, 0},
                      TGrainCase{"SymmetricWithDiagonals", true, true, true, 2, 0},
                      TGrainCase{"OneSymmetric", true, false, false, 1, -3},
                      TGrainCase{"OtherSymmetric", false, true, true, 5, 0},
                      TGrainCase{"Asymmetric", false, false, false, 2, 0},
                      TGrainCase{"AsymmetricWithDiagonals", false, false, true, 1, -2}),
    [](const auto& test) { return test.param.Name; });

TEST(ObjectiveGrain, RoundsToTheResidueClass) {
  const TObjectiveGrain even{2, 0};
  EXPECT_EQ(even.RoundUp(53), 54);  // a bound of 26.5 proves 27
  EXPECT_EQ(even.RoundUp(54), 54);
  EXPECT_EQ(even.RoundUp(-3), -2);
  const TObjectiveGrain sixes{6, 4};
  EXPECT_EQ(sixes.RoundUp(5), 10);
  EXPECT_EQ(sixes.RoundUp(-3), -2);
  EXPECT_EQ(sixes.RoundUp(4), 4);
  const TObjectiveGrain one{0, 40};  // every placement has objective 40
  EXPECT_EQ(one.RoundUp(-7), 40);
  EXPECT_EQ(TObjectiveGrain{}.RoundUp(53), 53);
}

TEST(ObjectiveGrain, KnowsNothingOfBadPins) {
  TQapInstance instance;
  instance.Size = 3;
  instance.Connections.assign(9, 2);
  instance.Distances.assign(9, 2);
  const TObjectiveGrain grain = QapObjectiveGrain(instance, {{0, 1}, {1, 1}});
  EXPECT_EQ(grain.Step, 1);
}

}  // namespace
}  // namespace tolvane
