#include "bound/lower_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qap_test_support.h"

namespace tolvane {
namespace {

using testing::BruteForceLength;
using testing::IdentityPlacement;
using testing::LoadQaplibInstance;
using testing::RandomQapMatrix;

TEST(SolveAssignment, FindsTheLeastCostOfEveryPermutation) {
  std::mt19937_64 random(11);
  for (int n = 1; n <= 7; ++n) {
    for (int round = 0; round < 5; ++round) {
      const std::vector<std::int64_t> cost =
          RandomQapMatrix(n, random, round == 0 ? 3 : 100000, false, true);
      std::vector<int> p = IdentityPlacement(n);
      std::int64_t best = -1;
      do {
        std::int64_t sum = 0;
        for (int i = 0; i < n; ++i)
          sum += cost[static_cast<std::size_t>(i * n + p[static_cast<std::size_t>(i)])];
        if (best < 0 || sum < best) best = sum;
      } while (std::next_permutation(p.begin(), p.end()));

      std::vector<int> columns;
      const std::int64_t total = SolveAssignment(cost, n, &columns);
      EXPECT_EQ(total, best) << "n " << n << " round " << round;
      // The columns returned are a permutation that costs the total.
      std::vector<int> sorted = columns;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, IdentityPlacement(n));
      std::int64_t sum = 0;
      for (int i = 0; i < n; ++i)
        sum += cost[static_cast<std::size_t>(i * n + columns[static_cast<std::size_t>(i)])];
      EXPECT_EQ(sum, total);
    }
  }
}

TEST(SolveAssignment, RefusesACostMatrixOfTheWrongSize) {
  EXPECT_THROW(SolveAssignment(std::vector<std::int64_t>(5, 0), 2), std::invalid_argument);
}

struct TBoundCase {
  const char* Name;
  bool SymmetricC;
  bool SymmetricD;
  bool Diagonals;
  std::int64_t MaxEntry;
};

class LowerBoundOnRandomProblems : public ::testing::TestWithParam<TBoundCase> {};

TEST_P(LowerBoundOnRandomProblems, NeverExceedsTheOptimum) {
  const TBoundCase& c = GetParam();
  std::mt19937_64 random(5);
  for (int n = 3; n <= 7; ++n) {
    for (int round = 0; round < 4; ++round) {
      TQapInstance instance;
      instance.Size = n;
      instance.Connections = RandomQapMatrix(n, random, c.MaxEntry, c.SymmetricC, c.Diagonals);
      instance.Distances = RandomQapMatrix(n, random, c.MaxEntry, c.SymmetricD, c.Diagonals);
      const double optimum = BruteForceLength(instance);
      const double bound = QapLowerBound(instance);
      EXPECT_LE(bound, optimum) << "n " << n << " round " << round;
      EXPECT_LE(0.5 * static_cast<double>(GilmoreLawlerBound(instance)), bound);
      // Lengths are whole or halves, and so is the bound.
      EXPECT_EQ(bound * 2, static_cast<double>(static_cast<std::int64_t>(bound * 2)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LowerBoundOnRandomProblems,
    ::testing::Values(TBoundCase{"Symmetric", true, true, false, 20},
                      TBoundCase{"ConnectionsAsymmetric", false, true, false, 20},
                      TBoundCase{"DistancesAsymmetric", true, false, true, 20},
                      TBoundCase{"BothAsymmetricWithDiagonals", false, false, true, 20},
                      TBoundCase{"FullRange", false, true, true, 65535}),
    [](const auto& info) { return std::string(info.param.Name); });

// Problems where the Gilmore-Lawler bound is exact.
TEST(LowerBound, EqualsTheOptimumWhereItIsTight) {
  std::mt19937_64 random(3);
  const int n = 6;
  // Every position equally far from every other: all placements have the same length.
  TQapInstance uniform;
  uniform.Size = n;
  uniform.Connections = RandomQapMatrix(n, random, 50, false, false);
  uniform.Distances.assign(static_cast<std::size_t>(n * n), 7);
  for (int k = 0; k < n; ++k) uniform.Distances[static_cast<std::size_t>(k * n + k)] = 0;
  // Only diagonal entries: a linear assignment problem, which the bound solves exactly.
  TQapInstance linear;
  linear.Size = n;
  linear.Connections.assign(static_cast<std::size_t>(n * n), 0);
  linear.Distances.assign(static_cast<std::size_t>(n * n), 0);
  for (int k = 0; k < n; ++k) {
    linear.Connections[static_cast<std::size_t>(k * n + k)] =
        static_cast<std::int64_t>(random() % 90);
    linear.Distances[static_cast<std::size_t>(k * n + k)] =
        static_cast<std::int64_t>(random() % 90);
  }
  for (const TQapInstance* instance : {&uniform, &linear}) {
    EXPECT_EQ(QapLowerBound(*instance), BruteForceLength(*instance));
  }
}

// On committed QAPLIB problems: the Gilmore-Lawler bounds QAPLIB lists (0 where not checked),
// and never above the known optima.
TEST(LowerBound, MatchesPublishedBoundsAndStaysBelowKnownOptima) {
  struct TKnown {
    const char* Name;
    std::int64_t GilmoreLawler;
    std::int64_t Optimum;
  };
  for (const TKnown& known : {TKnown{"nug12", 493, 578}, TKnown{"had12", 1536, 1652},
                              TKnown{"chr12a", 0, 9552}, TKnown{"tai12b", 0, 39464925}}) {
    const TQapInstance instance = LoadQaplibInstance(known.Name);
    if (known.GilmoreLawler > 0) {
      EXPECT_EQ(GilmoreLawlerBound(instance), known.GilmoreLawler) << known.Name;
    }
    EXPECT_LE(QapObjectiveLowerBound(instance), known.Optimum) << known.Name;
    EXPECT_GT(QapObjectiveLowerBound(instance), 0) << known.Name;
  }
}

}  // namespace
}  // namespace tolvane
