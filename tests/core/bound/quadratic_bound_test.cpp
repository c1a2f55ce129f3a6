#include "bound/quadratic_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "bound/bound_beside.h"
#include "bound/dnn_bound.h"
#include "bound/eigenvalue_bound.h"
#include "bound/lower_bound.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

// The two bounds that rise as they work are never above the least objective, on random
// problems with and without pins (one or both matrices symmetric, small and large entries),
// whatever the number of steps (every iterate, every multiplier certifies a bound), and exact
// with one element free.
TEST(RisingBoundsTest, NeverAboveTheOptimumAtAnyStep) {
  using TBoundAfter = std::function<std::optional<std::int64_t>(
      const TQapWorkForm&, const std::vector<int>&, TRunControl&, int)>;
  const std::pair<const char*, TBoundAfter> methods[] = {
      {"qpb",
       [](const TQapWorkForm& form, const std::vector<int>& pinned, TRunControl& run, int steps) {
         return QuadraticProgrammingBound(form, pinned, run, {steps}).Bound;
       }},
      {"dnn",
       [](const TQapWorkForm& form, const std::vector<int>& pinned, TRunControl& run, int steps) {
         return DoublyNonnegativeBound(form, pinned, run, {.MaxIterations = steps}).Bound;
       }},
      {"dnn, full projection",
       [](const TQapWorkForm& form, const std::vector<int>& pinned, TRunControl& run, int steps) {
         return DoublyNonnegativeBound(form, pinned, run,
                                       {.MaxIterations = steps, .Projection = TDnnProjection::Full})
             .Bound;
       }},
  };
  std::mt19937_64 random(11);
  std::uint64_t seed = 100;
  for (const auto& [name, boundAfter] : methods) {
    for (const int n : {2, 3, 5, 7, 8}) {
      for (const std::int64_t maxEntry : {5, 1000, 60000}) {
        for (const int pins : {0, 1, n / 2, n - 1}) {
          for (const int steps : {1, 4, 300}) {
            SCOPED_TRACE(::testing::Message() << name << " n " << n << " max " << maxEntry
                                              << " pins " << pins << " steps " << steps);
            const TQapInstance instance =
                testing::RandomQapInstance(n, seed, maxEntry, true, seed % 3 == 0, seed % 2 == 0);
            ++seed;
            const auto form = MakeQapWorkForm(instance);
            ASSERT_TRUE(form);
            const std::vector<int> pinned = testing::RandomPinnedPositions(n, pins, random);
            TRunControl run;
            const auto bound = boundAfter(*form, pinned, run, steps);
            ASSERT_TRUE(bound);
            const std::int64_t least = testing::BruteForceObjective(instance, pinned);
            EXPECT_LE(form->ObjectiveAtLeast(*bound), least);
            if (pins >= n - 1) {
              EXPECT_EQ(form->ObjectiveAtLeast(*bound), least);
            }
          }
        }
      }
    }
  }
}

// What a branch and bound takes from the bound at a node: each child's bound, from the reduced
// costs at the best iterate, stays at or below the child's best placement, whatever the steps
// and whether a cutoff (the optimum, or just above it) ends the run early.
TEST(QuadraticBoundTest, ChildBoundsNeverAboveTheirChildren) {
  std::mt19937_64 random(5);
  std::uint64_t seed = 500;
  for (const int n : {3, 5, 7}) {
    for (const int pins : {0, 1, n / 2}) {
      for (const int steps : {1, 4, 300}) {
        for (const int cutoffAbove : {-1, 0, 1}) {  // none, at the optimum, one unit above
          SCOPED_TRACE(::testing::Message() << "n " << n << " pins " << pins << " steps " << steps
                                            << " cutoff " << cutoffAbove);
          const TQapInstance instance =
              testing::RandomQapInstance(n, seed, 1000, true, seed % 2 == 0, seed % 3 == 0);
          ++seed;
          const auto form = MakeQapWorkForm(instance);
          ASSERT_TRUE(form);
          const std::vector<int> pinned = testing::RandomPinnedPositions(n, pins, random);
          const std::int64_t least = testing::BruteForceObjective(instance, pinned);
          TQuadraticBoundLimits limits;
          limits.MaxIterations = steps;
          limits.ChildBounds = true;
          if (cutoffAbove >= 0) limits.Cutoff = form->FormValue(least) + cutoffAbove;
          TRunControl run;
          const TQuadraticBoundRun result = QuadraticProgrammingBound(*form, pinned, run, limits);
          ASSERT_TRUE(result.Bound);
          EXPECT_LE(form->ObjectiveAtLeast(*result.Bound), least);
          std::vector<int> freeElements, freePositions;
          std::vector<bool> taken(static_cast<std::size_t>(n), false);
          for (int i = 0; i < n; ++i) {
            const int p = pinned.empty() ? -1 : pinned[static_cast<std::size_t>(i)];
            if (p < 0) freeElements.push_back(i);
            if (p >= 0) taken[static_cast<std::size_t>(p)] = true;
          }
          for (int k = 0; k < n; ++k) {
            if (!taken[static_cast<std::size_t>(k)]) freePositions.push_back(k);
          }
          const int m = static_cast<int>(freeElements.size());
          ASSERT_EQ(result.ChildBounds.size(), static_cast<std::size_t>(m * m));
          for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c) {
              std::vector<int> child =
                  pinned.empty() ? std::vector<int>(static_cast<std::size_t>(n), -1) : pinned;
              child[static_cast<std::size_t>(freeElements[static_cast<std::size_t>(r)])] =
                  freePositions[static_cast<std::size_t>(c)];
              const std::int64_t bound = result.ChildBounds[static_cast<std::size_t>(r * m + c)];
              EXPECT_LE(form->ObjectiveAtLeast(bound),
                        testing::BruteForceObjective(instance, child))
                  << "child " << r << " on " << c;
            }
          }
        }
      }
    }
  }
}

// A child's start from its parent's iterate: doubly stochastic and nonnegative, the parent's
// rows and columns in place (on a permutation, the pair (r, c) swapped in); none where x_rc is
// 1, which leaves nothing of the rest.
TEST(QuadraticBoundTest, ChildStartKeepsTheParentsIterate) {
  // The permutation 0->1, 1->2, 2->0: the child without row 0 and column 0 keeps 1->2, and
  // element 2, which held column 0, takes column 1, which row 0 gave up.
  const std::vector<double> cycle = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  EXPECT_EQ(ChildStart(cycle, 3, 0, 0), (std::vector<double>{0, 1, 1, 0}));
  EXPECT_TRUE(ChildStart(cycle, 3, 0, 1).empty());
  EXPECT_TRUE(ChildStart({1}, 1, 0, 0).empty());

  std::mt19937_64 random(3);
  for (const int m : {2, 3, 6}) {
    // A random mix of permutations.
    std::vector<double> x(static_cast<std::size_t>(m * m), 0.0);
    std::vector<int> order(static_cast<std::size_t>(m));
    for (int k = 0; k < 4; ++k) {
      std::iota(order.begin(), order.end(), 0);
      std::shuffle(order.begin(), order.end(), random);
      for (int r = 0; r < m; ++r)
        x[static_cast<std::size_t>(r * m + order[static_cast<std::size_t>(r)])] += 0.25;
    }
    for (int r = 0; r < m; ++r) {
      for (int c = 0; c < m; ++c) {
        SCOPED_TRACE(::testing::Message() << "m " << m << " r " << r << " c " << c);
        const std::vector<double> start = ChildStart(x, m, r, c);
        if (x[static_cast<std::size_t>(r * m + c)] == 1.0) {
          EXPECT_TRUE(start.empty());
          continue;
        }
        ASSERT_EQ(start.size(), static_cast<std::size_t>((m - 1) * (m - 1)));
        for (int i = 0; i < m - 1; ++i) {
          double row = 0, column = 0;
          for (int j = 0; j < m - 1; ++j) {
            EXPECT_GE(start[static_cast<std::size_t>(i * (m - 1) + j)], 0.0);
            row += start[static_cast<std::size_t>(i * (m - 1) + j)];
            column += start[static_cast<std::size_t>(j * (m - 1) + i)];
          }
          EXPECT_NEAR(row, 1.0, 1e-12);
          EXPECT_NEAR(column, 1.0, 1e-12);
        }
      }
    }
  }
}

// Started from the parent's last iterate, a child's bound stays at or below its best placement
// whatever the steps, and after many steps reaches what a start from the barycentre reaches.
TEST(QuadraticBoundTest, ChildStartedFromItsParentStaysBelowIt) {
  std::mt19937_64 random(8);
  std::uint64_t seed = 900;
  for (const int n : {4, 6, 7}) {
    for (const int pins : {0, 2}) {
      const TQapInstance instance =
          testing::RandomQapInstance(n, seed, 1000, true, seed % 2 == 0, seed % 3 == 0);
      ++seed;
      const auto form = MakeQapWorkForm(instance);
      ASSERT_TRUE(form);
      const std::vector<int> pinned = testing::RandomPinnedPositions(n, pins, random);
      std::vector<int> parent =
          pinned.empty() ? std::vector<int>(static_cast<std::size_t>(n), -1) : pinned;
      std::vector<double> last;
      TQuadraticBoundLimits limits;
      limits.MaxIterations = 30;
      limits.Last = &last;
      TRunControl run;
      ASSERT_TRUE(QuadraticProgrammingBound(*form, parent, run, limits).Bound);
      const int m = n - pins;
      ASSERT_EQ(last.size(), static_cast<std::size_t>(m * m));
      // The first free element on each free position, counted as the bound counts them.
      const int element =
          static_cast<int>(std::find(parent.begin(), parent.end(), -1) - parent.begin());
      int c = 0;
      for (int position = 0; position < n; ++position) {
        if (std::find(parent.begin(), parent.end(), position) != parent.end()) continue;
        SCOPED_TRACE(::testing::Message() << "n " << n << " pins " << pins << " on " << position);
        std::vector<int> child = parent;
        child[static_cast<std::size_t>(element)] = position;
        const std::vector<double> start = ChildStart(last, m, 0, c++);
        const std::int64_t least = testing::BruteForceObjective(instance, child);
        for (const int steps : {1, 300}) {
          TQuadraticBoundLimits warm;
          warm.MaxIterations = steps;
          warm.Start = &start;
          const auto bound = QuadraticProgrammingBound(*form, child, run, warm).Bound;
          ASSERT_TRUE(bound);
          EXPECT_LE(form->ObjectiveAtLeast(*bound), least);
          if (steps == 300) {
            const auto cold = QuadraticProgrammingBound(*form, child, run, {300}).Bound;
            EXPECT_NEAR(static_cast<double>(*bound), static_cast<double>(*cold),
                        1e-3 * std::fabs(static_cast<double>(*cold)) + 2);
          }
        }
      }
    }
  }
}

// One cache across the nodes of a search gives what no cache gives: siblings that share their
// free elements or their free positions (the cache's use), sets of the same size that share
// neither, and sizes that come back after deeper nodes.
TEST(QuadraticBoundTest, CacheGivesTheBoundsComputedAnew) {
  const int n = 8;
  const TQapInstance instance = testing::RandomQapInstance(n, 77, 1000, true, true, false);
  const auto form = MakeQapWorkForm(instance);
  ASSERT_TRUE(form);
  // Pairs (element, position) pinned at each node, in the order a depth-first search meets them.
  const std::vector<std::vector<std::pair<int, int>>> nodes = {
      {{0, 3}}, {{0, 3}, {1, 0}},         {{0, 3}, {1, 5}}, {{0, 3}, {2, 5}}, {{0, 4}},
      {{5, 4}}, {{0, 4}, {1, 2}, {2, 1}}, {{0, 4}, {1, 3}}, {{6, 7}, {7, 6}}, {{6, 6}, {7, 7}},
  };
  TQuadraticBoundCache cache;
  for (const auto& node : nodes) {
    std::vector<int> pinned(static_cast<std::size_t>(n), -1);
    for (const auto& [element, position] : node) {
      pinned[static_cast<std::size_t>(element)] = position;
    }
    TQuadraticBoundLimits limits;
    limits.MaxIterations = 20;
    limits.ChildBounds = true;
    TRunControl run;
    const TQuadraticBoundRun anew = QuadraticProgrammingBound(*form, pinned, run, limits);
    limits.Cache = &cache;
    const TQuadraticBoundRun cached = QuadraticProgrammingBound(*form, pinned, run, limits);
    ASSERT_TRUE(anew.Bound);
    EXPECT_EQ(cached.Bound, anew.Bound) << "node " << &node - nodes.data();
    EXPECT_EQ(cached.ChildBounds, anew.ChildBounds) << "node " << &node - nodes.data();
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
    const auto bound = QuadraticProgrammingBound(*form, {}, run, {50});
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
  const auto bound = QuadraticProgrammingBound(*form, {}, run, {3000});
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

// How a search shares its threads with the bound beside it: a quarter (at least one) to the
// bound where the doubly nonnegative relaxation has time for twenty steps, the search the rest
// (at least one); elsewhere the search keeps them all and the bound works a tenth of the time.
TEST(QuadraticBoundTest, BoundBesideTakesItsShareOfTheThreads) {
  struct TCase {
    int Size, Pins, Total;
    double Seconds;
    TBoundBeside::TShare Expected;
  };
  const TCase cases[] = {
      {20, 0, 8, 5, {6, 2, 5}},      {20, 0, 2, 5, {1, 1, 5}},
      {20, 0, 1, 5, {1, 1, 5}},      {30, 0, 2, 0.5, {2, 1, 0.05}},  // too short for twenty steps
      {41, 0, 8, 100, {8, 1, 10}},    // past the free elements it works beside
      {41, 10, 8, 100, {6, 2, 100}},  // pins bring it within reach
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n " << c.Size << " pins " << c.Pins << " threads "
                                      << c.Total << " seconds " << c.Seconds);
    const TQapInstance instance = testing::RandomQapInstance(c.Size, 3, 9, true, true, true);
    TFixedPairs fixed;
    for (int k = 0; k < c.Pins; ++k) fixed.push_back({k, k});
    const auto share = TBoundBeside::ShareBesideSearch(c.Total, c.Seconds, instance, fixed);
    EXPECT_EQ(share.SearchThreads, c.Expected.SearchThreads);
    EXPECT_EQ(share.BoundThreads, c.Expected.BoundThreads);
    EXPECT_DOUBLE_EQ(share.BoundSeconds, c.Expected.BoundSeconds);
  }
  // Past those free elements the relaxation goes beside where the symmetry's blocks make its
  // step short (a 6 x 7 grid's distances); where neither matrix is symmetric no bound rises
  // beside, and the search keeps every thread.
  TQapInstance grid = testing::RandomQapInstance(42, 3, 9, true, true, true);
  grid.Distances = testing::GridDistances(6, 7);
  const TQapInstance asymmetric = testing::RandomQapInstance(20, 3, 9, false, false, false);
  for (const auto& [instance, expected] : {std::pair{grid, TBoundBeside::TShare{6, 2, 100}},
                                           std::pair{asymmetric, TBoundBeside::TShare{8, 1, 10}}}) {
    const auto share = TBoundBeside::ShareBesideSearch(8, 100, instance, {});
    EXPECT_EQ(share.SearchThreads, expected.SearchThreads);
    EXPECT_EQ(share.BoundThreads, expected.BoundThreads);
    EXPECT_DOUBLE_EQ(share.BoundSeconds, expected.BoundSeconds);
  }
}

}  // namespace
}  // namespace tolvane
