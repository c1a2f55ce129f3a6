#include "bound/eigenvalue_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "bound/lower_bound.h"
#include "bound/objective_grain.h"
#include "problem/fixed_pairs.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

// Random problems, one or both matrices symmetric, diagonals and negative-free entries of
// several sizes, with and without pins: never above the least objective, and exact when a
// single placement is left.
TEST(EigenvalueBoundTest, NeverAboveTheOptimumWithOrWithoutPins) {
  std::mt19937_64 random(7);
  std::uint64_t seed = 0;
  for (const int n : {2, 3, 4, 5, 6, 7, 8}) {
    for (const bool bothSymmetric : {true, false}) {
      for (const std::int64_t maxEntry : {3, 100, 40000}) {
        for (const int pins : {0, 1, n / 2, n - 1, n}) {
          SCOPED_TRACE(::testing::Message() << "n " << n << " max " << maxEntry << " pins " << pins
                                            << " both symmetric " << bothSymmetric);
          const TQapInstance instance =
              testing::RandomQapInstance(n, seed, maxEntry, true, bothSymmetric, seed % 2 == 0);
          ++seed;
          const auto form = MakeQapWorkForm(instance);
          ASSERT_TRUE(form);
          const std::vector<int> pinned = testing::RandomPinnedPositions(n, pins, random);
          const auto bound = ProjectedEigenvalueBound(*form, pinned);
          ASSERT_TRUE(bound);
          const std::int64_t least = testing::BruteForceObjective(instance, pinned);
          EXPECT_LE(form->ObjectiveAtLeast(*bound), least);
          // At most one free element: the bound is the objective itself.
          if (pins >= n - 1) {
            EXPECT_EQ(form->ObjectiveAtLeast(*bound), least);
          }
        }
      }
    }
  }
}

// The figures of the method's authors for nug20 (GLB 2057; the projected bound 2196 with its
// diagonal shifts chosen, 2190 without): below the optimum 2570, well above Gilmore-Lawler,
// and what the best bound gives. On nug12 the eigenvalue bound lies below Gilmore-Lawler's,
// which the best bound keeps. Each is reported raised to the objectives' grain (every
// objective of these symmetric problems with zero diagonals is even).
TEST(EigenvalueBoundTest, TheBestBoundTakesTheHigher) {
  struct TCase {
    const char* Name;
    std::int64_t GilmoreLawler;
    std::int64_t Eigenvalue;
    TBoundMethod Best;
  };
  const TCase cases[] = {{"nug20", 2057, 2190, TBoundMethod::Eigenvalue},
                         {"nug12", 493, 469, TBoundMethod::GilmoreLawler}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TQapInstance instance = testing::LoadQaplibInstance(c.Name);
    const auto glb = QapLowerBound(instance, TBoundMethod::GilmoreLawler);
    const auto eigen = QapLowerBound(instance, TBoundMethod::Eigenvalue);
    const auto best = QapLowerBound(instance, TBoundMethod::Best);
    ASSERT_TRUE(glb && eigen && best);
    const TObjectiveGrain grain = QapObjectiveGrain(instance);
    EXPECT_EQ(grain.Step, 2);
    EXPECT_EQ(glb->Objective, grain.RoundUp(c.GilmoreLawler));
    EXPECT_EQ(eigen->Objective, grain.RoundUp(c.Eigenvalue));
    EXPECT_EQ(best->Objective, grain.RoundUp(std::max(c.GilmoreLawler, c.Eigenvalue)));
    EXPECT_EQ(best->Method, c.Best);
    EXPECT_LE(best->Objective, std::llround(2 * testing::LoadQaplibOptimalLength(c.Name)));
  }
  const TQapInstance asymmetric = testing::RandomQapInstance(6, 3, 50, false, false, false);
  const auto refused = QapLowerBound(asymmetric, TBoundMethod::Eigenvalue);
  EXPECT_EQ(refused.Kind(), TProblemFault::NotApplicable);
  EXPECT_EQ(refused.Message(), "the eigenvalue bound needs C or D to be symmetric; neither is");
  EXPECT_EQ(QapLowerBound(asymmetric, TBoundMethod::Best)->Method, TBoundMethod::GilmoreLawler);
}

}  // namespace
}  // namespace tolvane
