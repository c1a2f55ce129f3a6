#include "search/frank_wolfe_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qap_test_support.h"
#include "search/linear_assignment.h"

namespace tolvane {
namespace {

using testing::IdentityPlacement;
using testing::RandomQapInstance;

std::size_t Z(int value) { return static_cast<std::size_t>(value); }

// --- The assignment solver -----------------------------------------------------------------

double AssignmentCost(const std::vector<double>& cost, int m, const std::vector<int>& column) {
  double sum = 0;
  for (int i = 0; i < m; ++i) sum += cost[Z(i) * Z(m) + Z(column[Z(i)])];
  return sum;
}

double BruteForceAssignment(const std::vector<double>& cost, int m) {
  std::vector<int> column = IdentityPlacement(m);
  double best = std::numeric_limits<double>::infinity();
  do {
    best = std::min(best, AssignmentCost(cost, m, column));
  } while (std::next_permutation(column.begin(), column.end()));
  return best;
}

// Random real costs (with ties and negatives), cold, warm after a small change and from
// potentials of the caller's that fit nothing, against every assignment.
TEST(LinearAssignment, FindsTheLeastCostColdAndWarm) {
  std::mt19937_64 random(7);
  TLinearAssignment solver;
  for (int m = 1; m <= 7; ++m) {
    for (int round = 0; round < 20; ++round) {
      std::uniform_int_distribution<int> pick(-5, 5);
      std::vector<double> cost(Z(m) * Z(m));
      for (double& c : cost) c = round % 2 == 0 ? pick(random) : 0.37 * pick(random) + 1e6;
      for (const int start : {0, 1, 2}) {
        const bool warm = start > 0;
        if (start == 2) {
          std::vector<double> potentials(Z(m));
          for (double& p : potentials) p = 7.0 * pick(random);
          solver.StartFrom(potentials);
        }
        std::vector<int> column;
        ASSERT_TRUE(solver.Solve(cost.data(), m, Z(m), warm, column));
        std::vector<int> sorted = column;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, IdentityPlacement(m));
        EXPECT_NEAR(AssignmentCost(cost, m, column), BruteForceAssignment(cost, m), 1e-6)
            << "m " << m << " round " << round << " start " << start;
        cost[Z(round % (m * m))] += 3.5;  // the warm solve sees other costs than the last
      }
    }
  }
}

TEST(LinearAssignment, ReadsRowsWithAStrideAndStops) {
  // The 2 x 2 block of a 2 x 3 matrix whose third column would change the answer.
  const std::vector<double> cost = {1, 5, -100, 4, 1, -100};
  TLinearAssignment solver;
  std::vector<int> column;
  ASSERT_TRUE(solver.Solve(cost.data(), 2, 3, false, column));
  EXPECT_EQ(column, (std::vector<int>{0, 1}));
  // Every row matched greedily but one: the one augmenting path asks first.
  const std::vector<double> tied(16, 1.0);
  EXPECT_FALSE(solver.Solve(tied.data(), 4, 4, false, column, [] { return true; }));
}

// --- The start -----------------------------------------------------------------------------

// trace(C^T P D P^T) of a dense n x n P, straight from the definition.
double RelaxedObjective(const TQapInstance& instance, const std::vector<double>& p) {
  const int n = instance.Size;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        for (int l = 0; l < n; ++l) {
          sum += static_cast<double>(instance.C(i, j)) * p[Z(i) * Z(n) + Z(k)] *
                 p[Z(j) * Z(n) + Z(l)] * static_cast<double>(instance.D(k, l));
        }
      }
    }
  }
  return sum;
}

// The pins as 1s, the free block as 1/m.
std::vector<double> Barycenter(int n, const TFixedPairs& fixed) {
  const std::vector<int> pinned = PinnedPositions(fixed, n);
  std::vector<char> taken(Z(n), 0);
  for (const int k : pinned) {
    if (k >= 0) taken[Z(k)] = 1;
  }
  const double m = static_cast<double>(n - static_cast<int>(fixed.size()));
  std::vector<double> p(Z(n) * Z(n), 0.0);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      if (pinned[Z(i)] >= 0) {
        p[Z(i) * Z(n) + Z(k)] = pinned[Z(i)] == k ? 1 : 0;
      } else if (taken[Z(k)] == 0) {
        p[Z(i) * Z(n) + Z(k)] = 1 / m;
      }
    }
  }
  return p;
}

struct TStartCase {
  const char* Name;
  int Size;
  bool SymmetricC, SymmetricD, Diagonals;
  TFixedPairs Fixed;
};

class FrankWolfeStartCases : public ::testing::TestWithParam<TStartCase> {};

// On random problems, symmetric or not, with diagonals and pins: the start is a placement that
// keeps the pins, its objective is exact and never above the fallback's, the descent begins at
// the barycenter's relaxed objective and only goes down as it is given more steps.
TEST_P(FrankWolfeStartCases, DescendsToAPinnedPlacement) {
  const TStartCase& c = GetParam();
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    const TQapInstance instance =
        RandomQapInstance(c.Size, seed, 9, c.SymmetricC, c.SymmetricD, c.Diagonals);
    std::vector<int> fallback = IdentityPlacement(c.Size);
    std::reverse(fallback.begin(), fallback.end());
    const std::int64_t fallbackObjective =
        QapObjective(instance, WithFixedPairs(fallback, c.Fixed));
    const double barycenter = RelaxedObjective(instance, Barycenter(c.Size, c.Fixed));
    double previous = std::numeric_limits<double>::infinity();
    for (const int steps : {1, 2, 5, 30}) {
      TFrankWolfeOptions options;
      options.MaxSteps = steps;
      options.Tolerance = 0;
      options.Fixed = c.Fixed;
      TRunControl run;
      const auto start = FrankWolfeStart(instance, fallback, options, run);
      ASSERT_TRUE(start) << start.Message();
      const TFrankWolfeResult& r = *start;
      ASSERT_TRUE(IsPlacement(instance, r.Placement));
      EXPECT_TRUE(KeepsFixedPairs(r.Placement, c.Fixed));
      EXPECT_EQ(r.Objective, QapObjective(instance, r.Placement));
      EXPECT_LE(r.Objective, fallbackObjective);
      EXPECT_NEAR(r.StartObjective, barycenter, 1e-9 * std::max(1.0, barycenter));
      EXPECT_LE(r.RelaxedObjective, r.StartObjective + 1e-9 * std::max(1.0, barycenter));
      EXPECT_LE(r.RelaxedObjective, previous + 1e-9 * std::max(1.0, barycenter)) << steps;
      EXPECT_LE(r.Steps, steps);
      EXPECT_FALSE(r.Cancelled);
      previous = r.RelaxedObjective;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Problems, FrankWolfeStartCases,
    ::testing::Values(TStartCase{"Symmetric", 7, true, true, false, {}},
                      TStartCase{"Asymmetric", 7, false, false, true, {}},
                      TStartCase{"MixedWithPins", 8, true, false, false, {{0, 5}, {3, 0}}},
                      TStartCase{
                          "AllButTwoPinned", 5, false, true, true, {{0, 1}, {1, 2}, {2, 0}}}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// One step from the barycenter lands on the exact minimum along its direction: the relaxed
// objective it reports is the least of f((1 - a) J/m + a Q) over a in [0, 1], Q its vertex.
TEST(FrankWolfeStart, OneStepIsTheLineMinimum) {
  for (const bool pins : {false, true}) {
    const TQapInstance instance = RandomQapInstance(6, 11, 9, false, true, false);
    TFrankWolfeOptions options;
    options.MaxSteps = 1;
    if (pins) options.Fixed = {{2, 4}};
    TRunControl run;
    const auto start = FrankWolfeStart(instance, IdentityPlacement(6), options, run);
    ASSERT_TRUE(start) << start.Message();
    // With one step the rounding of X is its vertex; when the fallback won, Q is not known.
    const std::vector<double> center = Barycenter(6, options.Fixed);
    std::vector<double> vertex(36, 0.0);
    for (int i = 0; i < 6; ++i) vertex[Z(i) * 6 + Z(start->Placement[Z(i)])] = 1;
    double least = std::numeric_limits<double>::infinity();
    for (int t = 0; t <= 1000; ++t) {
      const double a = t / 1000.0;
      std::vector<double> p(36);
      for (std::size_t e = 0; e < p.size(); ++e) p[e] = (1 - a) * center[e] + a * vertex[e];
      least = std::min(least, RelaxedObjective(instance, p));
    }
    EXPECT_NEAR(start->RelaxedObjective, least, 1e-3 * std::abs(least)) << pins;
  }
}

// The descent step by step against a dense Frank-Wolfe written from the definition (gradient
// C P D^T + C^T P D, every placement tried for the direction, the line minimum from three
// values of the quadratic): the relaxed objectives agree after each number of steps.
TEST(FrankWolfeStart, FollowsTheDenseDescent) {
  const int n = 6;
  // The symmetric problem's first step pairs the row sums by sorting them.
  for (const auto& [symmetric, pins] : {std::pair{false, false}, {false, true}, {true, false}}) {
    const TQapInstance instance = RandomQapInstance(n, 21, 999, symmetric, symmetric, !symmetric);
    const TFixedPairs fixed = pins ? TFixedPairs{{4, 1}} : TFixedPairs{};
    std::vector<double> p = Barycenter(n, fixed);
    for (int steps = 1; steps <= 4; ++steps) {
      std::vector<double> gradient(Z(n) * Z(n), 0.0);
      for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
          for (int j = 0; j < n; ++j) {
            for (int l = 0; l < n; ++l) {
              gradient[Z(i) * Z(n) + Z(k)] +=
                  static_cast<double>(instance.C(i, j)) * p[Z(j) * Z(n) + Z(l)] *
                      static_cast<double>(instance.D(k, l)) +
                  static_cast<double>(instance.C(j, i)) * p[Z(j) * Z(n) + Z(l)] *
                      static_cast<double>(instance.D(l, k));
            }
          }
        }
      }
      std::vector<int> q = IdentityPlacement(n), best;
      double least = std::numeric_limits<double>::infinity();
      do {
        if (!KeepsFixedPairs(q, fixed)) continue;
        double along = 0;
        for (int i = 0; i < n; ++i) along += gradient[Z(i) * Z(n) + Z(q[Z(i)])];
        if (along < least) {
          least = along;
          best = q;
        }
      } while (std::next_permutation(q.begin(), q.end()));
      const auto at = [&](double a) {
        std::vector<double> x = p;
        for (int i = 0; i < n; ++i) {
          for (int k = 0; k < n; ++k) {
            const double vertex = best[Z(i)] == k ? 1 : 0;
            x[Z(i) * Z(n) + Z(k)] += a * (vertex - x[Z(i) * Z(n) + Z(k)]);
          }
        }
        return x;
      };
      const double f0 = RelaxedObjective(instance, p), fHalf = RelaxedObjective(instance, at(0.5)),
                   f1 = RelaxedObjective(instance, at(1));
      const double curvature = 2 * (f1 - 2 * fHalf + f0), slope = f1 - f0 - curvature;
      const double a = curvature > 0 ? std::clamp(-slope / (2 * curvature), 0.0, 1.0)
                                     : (slope + curvature < 0 ? 1.0 : 0.0);
      p = at(a);
      TFrankWolfeOptions options;
      options.MaxSteps = steps;
      options.Tolerance = 0;
      options.Fixed = fixed;
      TRunControl run;
      const auto start = FrankWolfeStart(instance, IdentityPlacement(n), options, run);
      ASSERT_TRUE(start) << start.Message();
      const double expected = RelaxedObjective(instance, p);
      EXPECT_NEAR(start->RelaxedObjective, expected, 1e-9 * std::abs(expected))
          << "steps " << steps << (pins ? " with a pin" : "") << (symmetric ? " symmetric" : "");
    }
  }
}

// Graph matching without noise: a graph and its shuffled copy. The relaxation's end rounds to
// the hidden matching (every edge on an edge), as FAQ finds it on such graphs.
TEST(FrankWolfeStart, FindsAnIsomorphism) {
  const int n = 60;
  std::mt19937_64 random(3);
  std::bernoulli_distribution edge(0.3);
  std::vector<std::int64_t> a(Z(n) * Z(n), 0);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (edge(random)) a[Z(i) * Z(n) + Z(j)] = a[Z(j) * Z(n) + Z(i)] = 1;
    }
  }
  std::vector<int> hidden = IdentityPlacement(n);
  std::shuffle(hidden.begin(), hidden.end(), random);
  TQapInstance instance;
  instance.Size = n;
  instance.Connections.assign(Z(n) * Z(n), 0);
  instance.Distances.assign(Z(n) * Z(n), 0);
  std::int64_t edges = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      instance.Connections[Z(i) * Z(n) + Z(j)] = -a[Z(i) * Z(n) + Z(j)];  // maximize overlap
      instance.Distances[Z(hidden[Z(i)]) * Z(n) + Z(hidden[Z(j)])] = a[Z(i) * Z(n) + Z(j)];
      edges += a[Z(i) * Z(n) + Z(j)];
    }
  }
  for (const bool seeded : {false, true}) {
    TFrankWolfeOptions options;
    if (seeded) options.Fixed = {{0, hidden[0]}, {1, hidden[1]}, {2, hidden[2]}};
    TRunControl run;
    const auto start = FrankWolfeStart(instance, IdentityPlacement(n), options, run);
    ASSERT_TRUE(start) << start.Message();
    EXPECT_EQ(start->Objective, -edges) << seeded;
    EXPECT_EQ(start->Placement, hidden) << seeded;
    EXPECT_LT(start->RelaxedObjective, start->StartObjective);
  }
}

// A stop before the start, a stop at the first report and a spent time limit each end the
// descent with a placement that keeps the pins.
TEST(FrankWolfeStart, EndsWithTheRun) {
  const TQapInstance instance = RandomQapInstance(40, 5, 9, true, true, false);
  const TFixedPairs fixed = {{1, 7}};
  TFrankWolfeOptions options;
  options.Fixed = fixed;
  options.Tolerance = 0;
  std::vector<int> fallback = IdentityPlacement(40);
  {
    TRunControl run;
    run.RequestStop();
    const auto start = FrankWolfeStart(instance, fallback, options, run);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->Cancelled);
    EXPECT_EQ(start->Steps, 0);
    EXPECT_EQ(start->Placement, WithFixedPairs(fallback, fixed));
  }
  {
    TRunControl* self = nullptr;
    TRunControl run(TRunControl::kNoLimit, [&](const TRunProgress&) { self->RequestStop(); });
    self = &run;
    const auto start = FrankWolfeStart(instance, fallback, options, run);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->Cancelled);
    EXPECT_TRUE(KeepsFixedPairs(start->Placement, fixed));
  }
  {
    TRunControl run(0.0);
    const auto start = FrankWolfeStart(instance, fallback, options, run);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->Cancelled);
    EXPECT_EQ(start->Steps, 0);
  }
}

TEST(FrankWolfeStart, RefusesBadInput) {
  const TQapInstance instance = RandomQapInstance(5, 1, 9, true, true, false);
  TRunControl run;
  const auto notPlacement = FrankWolfeStart(instance, {0, 1, 2, 3, 3}, {}, run);
  ASSERT_FALSE(notPlacement);
  EXPECT_EQ(notPlacement.Kind(), TProblemFault::NotAPlacement);
  TFrankWolfeOptions options;
  options.Fixed = {{0, 1}, {2, 1}};
  const auto twoOnOne = FrankWolfeStart(instance, IdentityPlacement(5), options, run);
  ASSERT_FALSE(twoOnOne);
  EXPECT_EQ(twoOnOne.Kind(), TProblemFault::BadFixedPairs);
}

}  // namespace
}  // namespace tolvane
