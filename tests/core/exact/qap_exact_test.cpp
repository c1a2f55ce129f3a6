#include "exact/qap_exact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>

#include "bound/qap_dual_ascent.h"
#include "bound/qap_node_bound.h"
#include "exact/search_then_prove.h"
#include "problem/qap_symmetry.h"
#include "problem/qap_work_form.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

using testing::BruteForceLength;
using testing::GridDistances;
using testing::IdentityPlacement;
using testing::LoadQaplibInstance;
using testing::LoadQaplibOptimalLength;
using testing::RandomQapMatrix;

using testing::TRandomCase;

TQapInstance RandomInstance(const TRandomCase& c) { return testing::RandomQapInstanceOf(c); }

// The least objective (twice L) over all placements, for small problems.
std::int64_t BruteForceObjective(const TQapInstance& instance) {
  return std::llround(2 * BruteForceLength(instance));
}

// The optimal objective stated for a committed QAPLIB problem.
std::int64_t QaplibOptimum(const char* name) {
  return std::llround(2 * LoadQaplibOptimalLength(name));
}

// The proof under a run control of its own (no limit unless seconds is given); the call must
// take the problem.
TQapExactResult Solve(const TQapInstance& instance, const std::vector<int>& start,
                      const TQapExactOptions& options = {},
                      double seconds = TRunControl::kNoLimit) {
  TRunControl run(seconds);
  auto result = SolveQapExact(instance, start, options, run);
  if (!result) {
    ADD_FAILURE() << "refused: " << result.Message();
    return {};
  }
  return std::move(*result);
}

// The least objective over the placements that keep the fixed elements where they are.
std::int64_t BestCompletion(const TQapWorkForm& form, const std::vector<std::int16_t>& fixed) {
  std::vector<int> freePositions;
  for (int k = 0; k < form.Size; ++k) {
    if (std::find(fixed.begin(), fixed.end(), k) == fixed.end()) freePositions.push_back(k);
  }
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  do {
    std::vector<int> placement(fixed.begin(), fixed.end());
    std::size_t next = 0;
    for (int& position : placement) {
      if (position < 0) position = freePositions[next++];
    }
    best = std::min(best, form.Objective(placement));
  } while (std::next_permutation(freePositions.begin(), freePositions.end()));
  return best;
}

const TRandomCase kRandomCases[] = {
    // n, symmetric C, symmetric D, diagonal, largest entry, seed
    {5, true, true, false, 9, 1},    {6, false, false, false, 9, 2}, {7, true, false, false, 20, 3},
    {7, false, true, true, 20, 4},   {8, false, false, true, 5, 5},  {8, true, true, true, 100, 6},
    {9, false, false, false, 50, 7}, {9, true, true, false, 3, 8},   {9, false, true, false, 1, 9},
};

// Node bounds as the size chooses them, and the quadratic programming bound at every node with
// two free elements or more (where its cuts and its children's bounds are tried everywhere).
const std::optional<int> kQuadraticSettings[] = {std::nullopt, 2};

// Proofs from a poor start (the identity) on small problems of every shape agree with
// brute force.
TEST(QapExactTest, ProvenOptimumEqualsBruteForce) {
  for (const auto quadratic : kQuadraticSettings)
    for (const TRandomCase& c : kRandomCases) {
      SCOPED_TRACE(::testing::Message() << "n " << c.Size << " seed " << c.Seed
                                        << " quadratic from " << quadratic.value_or(0));
      const TQapInstance instance = RandomInstance(c);
      TQapExactOptions options;
      options.QuadraticFreeElements = quadratic;
      const TQapExactResult result = Solve(instance, IdentityPlacement(c.Size), options);
      EXPECT_TRUE(result.Proven);
      EXPECT_FALSE(result.Cancelled);
      ASSERT_TRUE(IsPlacement(instance, result.Placement));
      EXPECT_EQ(result.Objective, QapObjective(instance, result.Placement));
      EXPECT_EQ(result.Objective, BruteForceObjective(instance));
      EXPECT_EQ(result.BoundObjective, result.Objective);
    }
}

// Problems with symmetries (grid distances, elements without connections, equal rows),
// where the solver explores one child per class of equivalent children.
TEST(QapExactTest, SymmetricProblemsAgreeWithBruteForce) {
  struct TCase {
    int Rows, Columns, Unconnected;
    bool SymmetricC;
    std::uint64_t Seed;
  };
  for (const auto quadratic : kQuadraticSettings)
    for (const TCase& c :
         {TCase{3, 3, 0, true, 1}, TCase{3, 3, 3, true, 2}, TCase{2, 4, 2, false, 3},
          TCase{2, 3, 0, false, 4}, TCase{1, 8, 4, true, 5}}) {
      SCOPED_TRACE(::testing::Message() << c.Rows << " x " << c.Columns << " seed " << c.Seed
                                        << " quadratic from " << quadratic.value_or(0));
      std::mt19937_64 random(c.Seed);
      TQapInstance instance;
      instance.Size = c.Rows * c.Columns;
      instance.Connections = RandomQapMatrix(instance.Size, random, 9, c.SymmetricC, false);
      for (int i = 0; i < c.Unconnected; ++i) {
        for (int j = 0; j < instance.Size; ++j) {
          instance.Connections[instance.Index(i, j)] = 0;
          instance.Connections[instance.Index(j, i)] = 0;
        }
      }
      instance.Distances = GridDistances(c.Rows, c.Columns);
      TQapExactOptions options;
      options.QuadraticFreeElements = quadratic;
      const TQapExactResult result = Solve(instance, IdentityPlacement(instance.Size), options);
      EXPECT_TRUE(result.Proven);
      EXPECT_EQ(result.Objective, BruteForceObjective(instance));
    }
}

TEST(QapExactTest, SymmetryClassesOfAGrid) {
  const TQapSymmetry grid(GridDistances(3, 3), 9);
  EXPECT_EQ(grid.AutomorphismCount(), 7u);  // the square's 8, less the identity
  std::vector<int> classOf;
  // Nothing fixed: corners, edge middles and the centre.
  grid.Classes({}, std::vector<char>(9, 0), classOf);
  EXPECT_EQ(classOf, (std::vector<int>{0, 1, 0, 1, 4, 1, 0, 1, 0}));
  // Corner 0 fixed: only the reflection in the diagonal through it is left.
  std::vector<char> isFixed(9, 0);
  isFixed[0] = 1;
  grid.Classes({0}, isFixed, classOf);
  EXPECT_EQ(classOf, (std::vector<int>{0, 1, 2, 1, 4, 5, 2, 5, 8}));

  // Twins: rows 1 and 3 of this matrix agree everywhere else, and so do their columns.
  const std::vector<std::int64_t> m = {0, 1, 2, 1, 1, 0, 3, 0, 2, 3, 0, 3, 1, 0, 3, 0};
  const TQapSymmetry twins(m, 4);
  EXPECT_FALSE(twins.Trivial());
  twins.Classes({}, std::vector<char>(4, 0), classOf);
  EXPECT_EQ(classOf[1], classOf[3]);
  EXPECT_NE(classOf[0], classOf[1]);
  std::vector<char> threeFixed(4, 0);
  threeFixed[3] = 1;
  twins.Classes({3}, threeFixed, classOf);
  EXPECT_NE(classOf[1], classOf[3]);
}

// The node bound and the dual ascent never exceed the best completion of a partial placement,
// and the bound of a child through the reduced costs never exceeds the best completion of
// that child.
TEST(QapExactTest, NodeBoundAndChildBoundsAreValid) {
  for (const TRandomCase& c : kRandomCases) {
    if (c.Size > 7) continue;
    SCOPED_TRACE(::testing::Message() << "n " << c.Size << " seed " << c.Seed);
    const auto made = MakeQapWorkForm(RandomInstance(c));
    ASSERT_TRUE(made.Ok()) << made.Message();
    const TQapWorkForm& form = *made;
    TQapNodeBound bounder(form);
    TQapDualAscent dualAscent(form);
    std::mt19937_64 random(c.Seed);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<int> order = IdentityPlacement(c.Size);
      std::shuffle(order.begin(), order.end(), random);
      std::vector<std::int16_t> fixed(static_cast<std::size_t>(c.Size), -1);
      const int fixedCount = trial % c.Size;
      for (int t = 0; t < fixedCount; ++t) {
        fixed[static_cast<std::size_t>(order[static_cast<std::size_t>(t)])] =
            static_cast<std::int16_t>(t);
      }
      const std::int64_t bound = bounder.Evaluate(fixed.data());
      const std::int64_t best = BestCompletion(form, fixed);
      EXPECT_LE(bound, best);
      const std::int64_t ascent = dualAscent.Bound(fixed.data(), 1 + trial % 6);
      EXPECT_LE(ascent, best);
      if (trial % 6 == 0) {
        EXPECT_EQ(ascent, bound);  // one round gives Gilmore-Lawler's bound
      }
      std::vector<std::tuple<int, int, std::int64_t>> children;
      for (int r = 0; r < bounder.FreeCount(); ++r) {
        for (int col = 0; col < bounder.FreeCount(); ++col) {
          EXPECT_GE(bounder.Reduced(r, col), 0);
          children.emplace_back(bounder.FreeElement(r), bounder.FreePosition(col),
                                bounder.Reduced(r, col));
        }
      }
      for (const auto& [element, position, reduced] : children) {
        std::vector<std::int16_t> child = fixed;
        child[static_cast<std::size_t>(element)] = static_cast<std::int16_t>(position);
        EXPECT_LE(bound + reduced, BestCompletion(form, child));
      }
    }
  }
}

// QAPLIB problems with known optima: proven from the identity, and any bound reached under a
// short time limit stays at or below the optimum.
TEST(QapExactTest, QaplibOptimaAndBounds) {
  for (const char* name : {"nug12", "had12", "chr12a", "tai12b"}) {
    SCOPED_TRACE(name);
    const TQapInstance instance = LoadQaplibInstance(name);
    const std::int64_t optimum = QaplibOptimum(name);
    const TQapExactResult early = Solve(instance, IdentityPlacement(12), {}, 0.01);
    EXPECT_LE(early.BoundObjective, optimum);
    EXPECT_GE(early.Objective, optimum);
    EXPECT_TRUE(early.Proven || early.TimedOut);

    const TQapExactResult result = Solve(instance, IdentityPlacement(12));
    EXPECT_TRUE(result.Proven);
    EXPECT_EQ(result.Objective, optimum);
    EXPECT_EQ(result.BoundObjective, optimum);
    EXPECT_GT(result.Nodes, 0u);
  }
}

// Stopping at the first progress report leaves a valid incumbent and a valid bound, and
// every report in between holds valid figures: the proof's stage, its thread count and the
// iterations of a search before it.
TEST(QapExactTest, CancelReturnsIncumbentAndBound) {
  const TQapInstance instance = LoadQaplibInstance("nug12");
  const std::int64_t optimum = QaplibOptimum("nug12");
  for (const int reportsBeforeCancel : {1, 3}) {
    int reports = 0;
    TQapExactOptions options;
    options.Threads = 1;
    options.PriorIterations = 1234;
    TRunControl run(TRunControl::kNoLimit, [&](const TRunProgress& progress) {
      EXPECT_EQ(progress.Stage, TRunStage::Proof);
      EXPECT_EQ(progress.Threads, 1);
      EXPECT_EQ(progress.Iterations, 1234u);
      ASSERT_TRUE(progress.BoundObjective && progress.BestObjective);
      EXPECT_LE(*progress.BoundObjective, optimum);
      EXPECT_GE(*progress.BestObjective, optimum);
      if (++reports == reportsBeforeCancel) run.RequestStop();
    });
    const auto solved = SolveQapExact(instance, IdentityPlacement(12), options, run);
    ASSERT_TRUE(solved.Ok()) << solved.Message();
    const TQapExactResult& result = *solved;
    ASSERT_TRUE(IsPlacement(instance, result.Placement));
    EXPECT_EQ(result.Objective, QapObjective(instance, result.Placement));
    EXPECT_LE(result.BoundObjective, optimum);
    EXPECT_LE(result.BoundObjective, result.Objective);
    if (result.Proven) {
      EXPECT_EQ(result.Objective, optimum);
    } else {
      EXPECT_TRUE(result.Cancelled);
      EXPECT_EQ(reports, reportsBeforeCancel);
    }
  }
}

// A time limit far below what the proof needs ends it with the start or better and a bound
// below it.
TEST(QapExactTest, TimeLimitEndsALargeProof) {
  const TQapInstance instance = RandomInstance({30, false, true, false, 99, 12});
  const std::vector<int> start = IdentityPlacement(30);
  const TQapExactResult result = Solve(instance, start, {}, 0.1);
  EXPECT_TRUE(result.TimedOut);
  EXPECT_FALSE(result.Cancelled);
  EXPECT_FALSE(result.Proven);
  ASSERT_TRUE(IsPlacement(instance, result.Placement));
  EXPECT_EQ(result.Objective, QapObjective(instance, result.Placement));
  EXPECT_LE(result.Objective, QapObjective(instance, start));
  EXPECT_LT(result.BoundObjective, result.Objective);
  EXPECT_GT(result.BoundObjective, 0);
}

TEST(QapExactTest, ThreadCountsAgreeOnTheOptimum) {
  const TQapInstance instance = RandomInstance({11, false, true, false, 30, 11});
  std::int64_t objective = -1;
  for (const int threads : {1, 2, 4}) {
    TQapExactOptions options;
    options.Threads = threads;
    const TQapExactResult result = Solve(instance, IdentityPlacement(11), options);
    EXPECT_TRUE(result.Proven) << threads << " threads";
    if (objective < 0) objective = result.Objective;
    EXPECT_EQ(result.Objective, objective) << threads << " threads";
  }
}

TEST(QapExactTest, TinyProblems) {
  for (int n = 0; n <= 3; ++n) {
    std::mt19937_64 random(static_cast<std::uint64_t>(n));
    TQapInstance instance;
    instance.Size = n;
    instance.Connections = RandomQapMatrix(n, random, 9, false, true);
    instance.Distances = RandomQapMatrix(n, random, 9, false, true);
    const TQapExactResult result = Solve(instance, IdentityPlacement(n));
    EXPECT_TRUE(result.Proven) << n;
    EXPECT_EQ(result.Objective, n == 0 ? 0 : BruteForceObjective(instance)) << n;
  }
}

TEST(QapExactTest, RefusesBadStartsAndOversizedEntries) {
  TQapInstance instance = RandomInstance({4, true, true, false, 9, 1});
  for (const std::vector<int>& start : {std::vector<int>{0, 1, 1, 3}, std::vector<int>{0, 1, 2}}) {
    TRunControl run;
    const auto result = SolveQapExact(instance, start, {}, run);
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.Kind(), TProblemFault::NotAPlacement);
  }
  instance.Connections[1] = std::int64_t{1} << 40;
  instance.Distances[1] = std::int64_t{1} << 30;
  TRunControl run;
  const auto large = SolveQapExact(instance, IdentityPlacement(4), {}, run);
  ASSERT_FALSE(large.Ok());
  EXPECT_EQ(large.Kind(), TProblemFault::OutOfRange);
  EXPECT_NE(large.Message().find("too large"), std::string::npos) << large.Message();
  // Positions are held in 16 bits: past that many elements the proof refuses before it reads
  // the matrices.
  TQapInstance huge;
  huge.Size = kMaxExactSize + 1;
  const auto refused = SolveQapExact(huge, {}, {}, run);
  ASSERT_FALSE(refused.Ok());
  EXPECT_EQ(refused.Kind(), TProblemFault::OutOfRange);
  EXPECT_NE(refused.Message().find("32767"), std::string::npos) << refused.Message();
}

// Objectives and bounds are exact whole objectives (twice L), odd ones included, whether or
// not the work form doubles one of the matrices.
TEST(QapExactTest, OddObjectivesAreExact) {
  struct TShape {
    bool SymmetricC, SymmetricD;
  };
  for (const TShape shape : {TShape{false, false}, TShape{false, true}, TShape{true, false}}) {
    SCOPED_TRACE(::testing::Message()
                 << "symmetric C " << shape.SymmetricC << ", D " << shape.SymmetricD);
    int checked = 0;
    for (std::uint64_t seed = 1; seed <= 40 && checked < 3; ++seed) {
      const TQapInstance instance =
          RandomInstance({6, shape.SymmetricC, shape.SymmetricD, true, 9, seed});
      const std::int64_t optimum = BruteForceObjective(instance);
      if (optimum % 2 == 0) continue;
      ++checked;
      const TQapExactResult result = Solve(instance, IdentityPlacement(6));
      EXPECT_TRUE(result.Proven) << "seed " << seed;
      EXPECT_EQ(result.Objective, optimum) << "seed " << seed;
      EXPECT_EQ(result.BoundObjective, optimum) << "seed " << seed;
    }
    EXPECT_EQ(checked, 3) << "too few problems with an odd optimum";
  }
}

// A bound known beforehand: a start that reaches it is proven without a tree, a placement
// that reaches it on the way ends the proof, and a stopped proof never returns less.
TEST(QapExactTest, KnownBoundCarriesThrough) {
  const TQapInstance instance = RandomInstance({8, false, true, false, 20, 21});
  const std::vector<int> start = IdentityPlacement(8);
  TQapExactOptions alone;
  alone.Threads = 1;
  const TQapExactResult optimal = Solve(instance, start, alone);
  ASSERT_TRUE(optimal.Proven);
  ASSERT_GT(QapObjective(instance, start), optimal.Objective);

  TQapExactOptions known = alone;
  known.BoundObjective = optimal.Objective;
  const TQapExactResult again = Solve(instance, optimal.Placement, known);
  EXPECT_TRUE(again.Proven);
  EXPECT_EQ(again.Nodes, 0u);
  EXPECT_EQ(again.Objective, optimal.Objective);
  const TQapExactResult found = Solve(instance, start, known);
  EXPECT_TRUE(found.Proven);
  EXPECT_EQ(found.Objective, optimal.Objective);
  EXPECT_LE(found.Nodes, optimal.Nodes);

  TQapExactOptions below = alone;
  below.BoundObjective = optimal.Objective - 1;
  TRunControl run;
  run.RequestStop();
  const auto stopped = SolveQapExact(instance, start, below, run);
  ASSERT_TRUE(stopped.Ok()) << stopped.Message();
  EXPECT_TRUE(stopped->Cancelled);
  EXPECT_FALSE(stopped->Proven);
  EXPECT_EQ(stopped->Nodes, 0u);
  EXPECT_GE(stopped->BoundObjective, optimal.Objective - 1);
  EXPECT_LE(stopped->BoundObjective, optimal.Objective);
}

// A bound raised beside the proof: the progress never shows less, and an incumbent that
// reaches it ends the proof at once, without claiming the tree's bound for it.
TEST(QapExactTest, ARisingBoundBesideIsShownAndEndsTheProof) {
  const TQapInstance instance = LoadQaplibInstance("nug12");
  const std::int64_t optimum = QaplibOptimum("nug12");
  TQapExactOptions alone;
  alone.Threads = 1;
  const TQapExactResult full = Solve(instance, IdentityPlacement(12), alone);
  ASSERT_TRUE(full.Proven);

  std::atomic<std::int64_t> rising{optimum - 40};
  TQapExactOptions options = alone;
  options.RisingBound = &rising;
  std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
  TRunControl run(TRunControl::kNoLimit, [&](const TRunProgress& progress) {
    ASSERT_TRUE(progress.BoundObjective);
    lowest = std::min(lowest, *progress.BoundObjective);
  });
  const auto below = SolveQapExact(instance, IdentityPlacement(12), options, run);
  ASSERT_TRUE(below.Ok()) << below.Message();
  EXPECT_TRUE(below->Proven);
  EXPECT_EQ(below->Nodes, full.Nodes);  // below the optimum it only shows
  EXPECT_GE(lowest, optimum - 40);

  rising = optimum;
  TRunControl again;
  const auto reached = SolveQapExact(instance, IdentityPlacement(12), options, again);
  ASSERT_TRUE(reached.Ok()) << reached.Message();
  EXPECT_EQ(reached->Objective, optimum);
  EXPECT_LT(reached->Nodes, full.Nodes);
  EXPECT_FALSE(reached->Cancelled || reached->TimedOut);
  EXPECT_LE(reached->BoundObjective, optimum);
}

// A proof from the root says how long it has left once its probes know (the run is stopped at
// the first estimate); one from subtrees of an earlier run has no root to probe and says
// nothing.
TEST(QapExactTest, AProofEstimatesItsTimeLeft) {
  const TQapInstance instance = LoadQaplibInstance("nug16a");
  TQapExactOptions options;
  options.Threads = 1;
  // From the search's placement, as a proof starts (the probes start again whenever the
  // incumbent improves).
  TRunControl searching;
  const auto searched = SearchBeforeProof(instance, IdentityPlacement(16), {}, 0, 1, searching);
  ASSERT_TRUE(searched.Ok()) << searched.Message();
  std::optional<double> remaining;
  TRunControl run(30, [&](const TRunProgress& progress) {
    if (!progress.RemainingSeconds) return;
    remaining = progress.RemainingSeconds;
    run.RequestStop();
  });
  const auto stopped = SolveQapExact(instance, searched->Placement, options, run);
  ASSERT_TRUE(stopped.Ok()) << stopped.Message();
  ASSERT_TRUE(remaining);
  EXPECT_TRUE(std::isfinite(*remaining));
  EXPECT_GT(*remaining, 0);

  const TQapInstance small = LoadQaplibInstance("nug12");
  options.StartNodes = {TQapOpenNode{{}, 0}};
  bool told = false;
  TRunControl resumed(TRunControl::kNoLimit, [&](const TRunProgress& progress) {
    told = told || progress.RemainingSeconds.has_value();
  });
  const auto again = SolveQapExact(small, IdentityPlacement(12), options, resumed);
  ASSERT_TRUE(again.Ok()) << again.Message();
  EXPECT_TRUE(again->Proven);
  EXPECT_FALSE(told);
}

// Every objective of a problem with symmetric integer matrices and zero diagonals is even: a
// bound one below the optimum proves it, with no tree, and the bound reported is the optimum;
// pins keep the rule (the grain of the placements that keep them).
TEST(QapExactTest, BoundsRiseToTheObjectivesGrain) {
  const TQapInstance instance = RandomInstance({8, true, true, false, 20, 23});
  for (const TFixedPairs& fixed : {TFixedPairs{}, TFixedPairs{{0, 3}, {5, 1}}}) {
    TQapExactOptions options;
    options.Threads = 1;
    options.Fixed = fixed;
    const TQapExactResult optimal = Solve(instance, IdentityPlacement(8), options);
    ASSERT_TRUE(optimal.Proven);
    options.BoundObjective = optimal.Objective - 1;
    TRunControl run;
    run.RequestStop();
    const auto stopped = SolveQapExact(instance, optimal.Placement, options, run);
    ASSERT_TRUE(stopped.Ok()) << stopped.Message();
    EXPECT_EQ(stopped->BoundObjective, optimal.Objective);
    EXPECT_TRUE(stopped->Proven);
    EXPECT_FALSE(stopped->Cancelled);
  }
}

__extension__ using TInt128 = __int128;

// The least objective over all placements, summed in 128 bits independently of the core.
TInt128 BruteForceObjective128(const TQapInstance& instance) {
  std::vector<int> p = IdentityPlacement(instance.Size);
  TInt128 best = -1;
  do {
    TInt128 sum = 0;
    for (int i = 0; i < instance.Size; ++i) {
      for (int j = 0; j < instance.Size; ++j) {
        sum += static_cast<TInt128>(instance.C(i, j)) *
               instance.D(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)]);
      }
    }
    if (best < 0 || sum < best) best = sum;
  } while (std::next_permutation(p.begin(), p.end()));
  return best;
}

// Near the range limit the proof takes exactly what MakeQapWorkForm takes: it refuses with
// the same fault and message, or proves the optimum exactly; it never throws.
TEST(QapExactTest, ProofTakesWhatTheWorkFormTakes) {
  constexpr std::int64_t kTop = 2147483647;  // the largest entry of a problem file
  const int n = 7;
  // With C near c and D near kTop, the rule's limit lies near c = 2.02e6.
  const std::int64_t connections[] = {1000000, 1990000, 2010000, 2030000, 2100000, 8000000};
  int accepted = 0;
  int refused = 0;
  for (std::size_t k = 0; k < std::size(connections); ++k) {
    const std::int64_t c = connections[k];
    SCOPED_TRACE(::testing::Message() << "C near " << c);
    std::mt19937_64 random(k + 1);
    TQapInstance instance;
    instance.Size = n;
    instance.Connections = RandomQapMatrix(n, random, 99, false, false);
    instance.Distances = RandomQapMatrix(n, random, 99, k % 2 == 0, false);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (i == j) continue;
        instance.Connections[instance.Index(i, j)] = c - instance.C(i, j);
        instance.Distances[instance.Index(i, j)] = kTop - instance.D(i, j);
      }
    }
    const auto form = MakeQapWorkForm(instance);
    TRunControl run;
    const auto proof = SolveQapExact(instance, IdentityPlacement(n), {}, run);
    const auto searched = SearchThenProve(instance, IdentityPlacement(n), {}, run);
    ASSERT_EQ(proof.Ok(), form.Ok()) << proof.Message();
    ASSERT_EQ(searched.Ok(), form.Ok()) << searched.Message();
    if (!form.Ok()) {
      ++refused;
      EXPECT_EQ(proof.Kind(), form.Kind());
      EXPECT_EQ(proof.Message(), form.Message());
      EXPECT_EQ(searched.Kind(), form.Kind());
      EXPECT_EQ(searched.Message(), form.Message());
      continue;
    }
    ++accepted;
    const TInt128 optimum = BruteForceObjective128(instance);
    EXPECT_TRUE(proof->Proven);
    EXPECT_TRUE(static_cast<TInt128>(proof->Objective) == optimum);
    EXPECT_EQ(proof->BoundObjective, proof->Objective);
    EXPECT_TRUE(searched->Proven);
    EXPECT_TRUE(static_cast<TInt128>(searched->Objective) == optimum);
  }
  EXPECT_EQ(accepted, 3);
  EXPECT_EQ(refused, 3);
}

// Near the limit with 25 elements, where the root compares its branching lines by sums of 25
// children's bounds, each near the reach of the range rule: the figures stay exact (a fault
// here shows as a signed overflow under the sanitizers).
TEST(QapExactTest, RootBranchingNearTheRangeLimitStaysExact) {
  constexpr std::int64_t kTop = 2147483647;
  const int n = 25;
  std::mt19937_64 random(25);
  TQapInstance instance;
  instance.Size = n;
  instance.Connections = RandomQapMatrix(n, random, 999, false, false);
  instance.Distances = RandomQapMatrix(n, random, 999999, true, false);
  // C near 1.677e5, D near kTop: the rule's reach just below its limit; D symmetric, so the
  // work form doubles C.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (i == j) continue;
      instance.Connections[instance.Index(i, j)] = 167700 - instance.C(i, j);
      instance.Distances[instance.Index(i, j)] = kTop - instance.D(i, j);
    }
  }
  const auto range = CheckQapRange(instance);
  ASSERT_TRUE(range.Ok()) << range.Message();
  ASSERT_GT(range->Reach, kMaxQapReach * 0.99L);
  TQapExactOptions options;
  options.Threads = 1;
  const std::vector<int> start = IdentityPlacement(n);
  const TQapExactResult result = Solve(instance, start, options, 0.05);
  ASSERT_TRUE(IsPlacement(instance, result.Placement));
  TInt128 objective = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      objective += static_cast<TInt128>(instance.C(i, j)) *
                   instance.D(result.Placement[static_cast<std::size_t>(i)],
                              result.Placement[static_cast<std::size_t>(j)]);
    }
  }
  EXPECT_TRUE(static_cast<TInt128>(result.Objective) == objective);
  EXPECT_LE(result.Objective, QapObjective(instance, start));
  EXPECT_LE(result.BoundObjective, result.Objective);
  EXPECT_GT(result.Nodes, 0u);
}

// Knuth's estimate is unbiased: from the optimum, over many probes, it agrees with the nodes
// the one-thread proof evaluates, within four standard errors, on trees with and without
// symmetry classes and the quadratic programming bound's cuts.
TEST(QapExactTest, TreeEstimateAgreesWithTheProof) {
  struct TCase {
    TRandomCase Problem;
    std::optional<int> Quadratic;
    bool Grid;  // distances of a 2 x 4 grid instead of random ones
  };
  for (const TCase& c : {TCase{{8, false, false, true, 5, 5}, std::nullopt, false},
                         TCase{{9, false, false, false, 50, 7}, std::nullopt, false},
                         TCase{{9, true, true, false, 3, 8}, 2, false},
                         TCase{{8, true, true, false, 9, 12}, std::nullopt, true},
                         TCase{{8, true, false, false, 30, 14}, 2, true}}) {
    SCOPED_TRACE(::testing::Message() << "n " << c.Problem.Size << " seed " << c.Problem.Seed);
    TQapInstance instance = RandomInstance(c.Problem);
    if (c.Grid) instance.Distances = GridDistances(2, 4);
    TQapExactOptions options;
    options.Threads = 1;
    options.QuadraticFreeElements = c.Quadratic;
    const TQapExactResult proof = Solve(instance, IdentityPlacement(c.Problem.Size), options);
    ASSERT_TRUE(proof.Proven);
    const TQapExactResult fromOptimum = Solve(instance, proof.Placement, options);
    ASSERT_GT(fromOptimum.Nodes, 1u);

    TRunControl run;
    const auto estimate = EstimateQapProofTree(instance, proof.Placement, options, 2000, 1, run);
    ASSERT_TRUE(estimate.Ok()) << estimate.Message();
    EXPECT_EQ(estimate->Probes, 2000u);
    EXPECT_GT(estimate->Expanded, 0u);
    EXPECT_NEAR(estimate->Nodes, static_cast<double>(fromOptimum.Nodes),
                4 * estimate->NodesError + 1e-9);
    EXPECT_GT(estimate->Seconds, 0);
    // The levels split the same estimates: the root alone at depth 0.
    ASSERT_GE(estimate->Levels.size(), 2u);
    EXPECT_EQ(estimate->Levels[0].Nodes, 1);
    double nodes = 0, seconds = 0;
    for (const TQapLevelEstimate& level : estimate->Levels) {
      nodes += level.Nodes;
      seconds += level.Seconds;
    }
    EXPECT_NEAR(nodes, estimate->Nodes, 1e-9 * estimate->Nodes);
    EXPECT_NEAR(seconds, estimate->Seconds, 1e-9 * estimate->Seconds);
  }
}

// A part of a split proof (pins a split placed) is estimated by the rule the part runs: its
// depths count from the split's root, so that strong branching stops where the whole proof's
// would, and the estimate agrees with the part's own nodes.
TEST(QapExactTest, TreeEstimateOfASplitPartFollowsThePartsRule) {
  for (const TRandomCase& c :
       {TRandomCase{10, true, true, false, 20, 21}, TRandomCase{10, false, false, false, 30, 22}}) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.Seed);
    const TQapInstance instance = RandomInstance(c);
    TQapExactOptions whole;
    whole.Threads = 1;
    const TQapExactResult proof = Solve(instance, IdentityPlacement(c.Size), whole);
    ASSERT_TRUE(proof.Proven);
    TQapExactOptions part = whole;
    part.Fixed = {{0, proof.Placement[0]}, {1, proof.Placement[1]}};
    part.SplitPlaced = 2;
    const TQapExactResult partProof = Solve(instance, proof.Placement, part);
    ASSERT_TRUE(partProof.Proven);
    ASSERT_GT(partProof.Nodes, 1u);
    TRunControl run;
    const auto estimate = EstimateQapProofTree(instance, proof.Placement, part, 4000, 1, run);
    ASSERT_TRUE(estimate.Ok()) << estimate.Message();
    EXPECT_NEAR(estimate->Nodes, static_cast<double>(partProof.Nodes),
                4 * estimate->NodesError + 1e-9);
  }
}

// A root that closes at once is a tree of one node, however many probes; a stopped run still
// gives its one probe; bad input is refused as by the proof.
TEST(QapExactTest, TreeEstimateEdges) {
  const TQapInstance instance = RandomInstance({7, true, false, false, 20, 3});
  TQapExactOptions options;
  options.Threads = 2;
  const TQapExactResult proof = Solve(instance, IdentityPlacement(7));
  {
    TQapExactOptions closed = options;
    closed.UpperObjective = 0;  // no placement lies below it
    TRunControl run;
    const auto estimate = EstimateQapProofTree(instance, proof.Placement, closed, 50, 1, run);
    ASSERT_TRUE(estimate.Ok()) << estimate.Message();
    EXPECT_EQ(estimate->Nodes, 1);
    EXPECT_EQ(estimate->NodesError, 0);
  }
  {
    TRunControl run;
    run.RequestStop();
    const auto estimate = EstimateQapProofTree(instance, proof.Placement, options, 1000, 1, run);
    ASSERT_TRUE(estimate.Ok()) << estimate.Message();
    EXPECT_EQ(estimate->Probes, 1u);
    EXPECT_GE(estimate->Nodes, 1);
  }
  {
    TRunControl run;
    const auto estimate =
        EstimateQapProofTree(instance, {0, 0, 1, 2, 3, 4, 5}, options, 10, 1, run);
    ASSERT_FALSE(estimate.Ok());
    EXPECT_EQ(estimate.Kind(), TProblemFault::NotAPlacement);
  }
}

}  // namespace
}  // namespace tolvane
