#include "bound/quadratic_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <thread>

#include "bound/bound_beside.h"
#include "bound/eigenvalue_bound.h"
#include "bound/lower_bound.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

// Never above the least objective, on random problems with and without pins, whatever the
// number of iterations (a bound from any iterate is valid), and exact with one element free.
TEST(QuadraticBoundTest, NeverAboveTheOptimumAtAnyIteration) {
  std::mt19937_64 random(11);
  int seed = 100;
  for (const int n : {3, 4, 5, 6, 7, 8}) {
    for (const std::int64_t maxEntry : {5, 1000, 60000}) {
      for (const int pins : {0, 1, n / 2, n - 1}) {
        for (const int iterations : {1, 3, 1000}) {
          SCOPED_TRACE(::testing::Message() << "n " << n << " max " << maxEntry << " pins " << pins
                                            << " iterations " << iterations);
          const TQapInstance instance =
              testing::RandomQapInstance(n, seed, maxEntry, true, seed % 3 == 0, seed % 2 == 0);
          ++seed;
          const auto form = MakeQapWorkForm(instance);
          ASSERT_TRUE(form);
          std::vector<int> positions(static_cast<std::size_t>(n));
          std::iota(positions.begin(), positions.end(), 0);
          std::shuffle(positions.begin(), positions.end(), random);
          std::vector<int> pinned(static_cast<std::size_t>(n), -1);
          for (int k = 0; k < pins; ++k) pinned[static_cast<std::size_t>(k)] = positions[k];
          TRunControl run;
          const auto bound = QuadraticProgrammingBound(*form, pinned, run, iterations);
          ASSERT_TRUE(bound.Bound);
          const std::int64_t least = testing::BruteForceObjective(instance, pinned);
          EXPECT_LE(form->ObjectiveAtLeast(*bound.Bound), least);
          if (pins == n - 1) {
            EXPECT_EQ(form->ObjectiveAtLeast(*bound.Bound), least);
          }
        }
      }
    }
  }
}

// Matrices of zeros (a problem typed half-way in the window): a gradient of zeros, a bound of
// exactly the objective every placement has.
TEST(QuadraticBoundTest, ZeroMatricesGiveTheirOneObjective) {
  for (const bool zeroC : {true, false}) {
    TQapInstance instance = testing::RandomQapInstance(7, 9, 30, true, true, true);
    auto& zero = zeroC ? instance.Connections : instance.Distances;
    std::fill(zero.begin(), zero.end(), 0);
    const auto form = MakeQapWorkForm(instance);
    ASSERT_TRUE(form);
    TRunControl run;
    const auto bound = QuadraticProgrammingBound(*form, {}, run, 50);
    ASSERT_TRUE(bound.Bound);
    EXPECT_LE(*bound.Bound, 0);
    EXPECT_GE(*bound.Bound, -1);
  }
}

// On nug20 it rises above the eigenvalue bound (2190) and stays below the optimum (2570); a
// stop before the first iteration still returns a valid bound.
TEST(QuadraticBoundTest, RisesAboveTheEigenvalueBound) {
  const TQapInstance instance = testing::LoadQaplibInstance("nug20");
  const auto form = MakeQapWorkForm(instance);
  ASSERT_TRUE(form);
  TRunControl run(5.0);
  const auto bound = QuadraticProgrammingBound(*form, {}, run, 3000);
  ASSERT_TRUE(bound.Bound);
  EXPECT_GT(form->ObjectiveAtLeast(*bound.Bound), 2190);
  EXPECT_LE(form->ObjectiveAtLeast(*bound.Bound), 2570);

  TRunControl stopped;
  stopped.RequestStop();
  const auto early = QuadraticProgrammingBound(*form, {}, stopped);
  ASSERT_TRUE(early.Bound);
  EXPECT_EQ(early.Iterations, 1);
  EXPECT_LE(form->ObjectiveAtLeast(*early.Bound), 2570);

  const TQapInstance asymmetric = testing::RandomQapInstance(6, 3, 50, false, false, false);
  EXPECT_EQ(QapLowerBound(asymmetric, TBoundMethod::QuadraticProgramming, {}, 0.1).Kind(),
            TProblemFault::NotApplicable);
}

// The bound beside a search: on nug20 it rises above where it started and names its method, on
// nug12 the doubly nonnegative relaxation takes over; on a problem where it does not apply it
// leaves the start as it was.
TEST(QuadraticBoundTest, BoundBesideRisesFromItsStart) {
  const TQapInstance nug20 = testing::LoadQaplibInstance("nug20");
  const auto start = QapLowerBound(nug20, TBoundMethod::Best);
  ASSERT_TRUE(start);
  TBoundBeside beside(nug20, {}, *start, 5.0);
  while (beside.Rising().load() == start->Objective) std::this_thread::yield();
  const TLowerBound reached = beside.Finish();
  EXPECT_GT(reached.Objective, start->Objective);
  EXPECT_LE(reached.Objective, 2570);
  EXPECT_EQ(reached.Method, TBoundMethod::QuadraticProgramming);

  // On nug12 the doubly nonnegative relaxation follows and passes the quadratic programming
  // bound (at most 480 there; the optimum is 578).
  const TQapInstance nug12 = testing::LoadQaplibInstance("nug12");
  TBoundBeside both(nug12, {}, *QapLowerBound(nug12, TBoundMethod::Best), 30.0);
  const auto began = std::chrono::steady_clock::now();
  while (both.Rising().load() <= 500 &&
         std::chrono::steady_clock::now() - began < std::chrono::seconds(60)) {
    std::this_thread::yield();
  }
  const TLowerBound passed = both.Finish();
  EXPECT_GT(passed.Objective, 500);
  EXPECT_LE(passed.Objective, 578);
  EXPECT_EQ(passed.Method, TBoundMethod::DoublyNonnegative);

  const TQapInstance asymmetric = testing::RandomQapInstance(6, 3, 50, false, false, false);
  const TLowerBound known{123, TBoundMethod::GilmoreLawler};
  TBoundBeside none(asymmetric, {}, known, 5.0);
  const TLowerBound kept = none.Finish();
  EXPECT_EQ(kept.Objective, 123);
  EXPECT_EQ(kept.Method, TBoundMethod::GilmoreLawler);
}

}  // namespace
}  // namespace tolvane
