#include "exact/qap_exact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>

#include "exact/qap_dual_ascent.h"
#include "exact/qap_node_bound.h"
#include "exact/qap_symmetry.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

using testing::BruteForceLength;
using testing::IdentityPlacement;
using testing::LoadQaplibInstance;
using testing::LoadQaplibOptimalLength;
using testing::RandomQapMatrix;

struct TRandomCase {
  int Size;
  bool SymmetricC;
  bool SymmetricD;
  bool Diagonal;
  std::int64_t MaxEntry;
  std::uint64_t Seed;
};

TQapInstance RandomInstance(const TRandomCase& c) {
  return testing::RandomQapInstance(c.Size, c.Seed, c.MaxEntry, c.SymmetricC, c.SymmetricD,
                                    c.Diagonal);
}

// The least objective over the placements that keep the fixed elements where they are.
std::int64_t BestCompletion(const TQapBranchForm& form, const std::vector<std::int16_t>& fixed) {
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

// Proofs from a poor start (the identity) on small problems of every shape agree with
// brute force.
TEST(QapExactTest, ProvenOptimumEqualsBruteForce) {
  for (const TRandomCase& c : kRandomCases) {
    SCOPED_TRACE(::testing::Message() << "n " << c.Size << " seed " << c.Seed);
    const TQapInstance instance = RandomInstance(c);
    const TQapExactResult result = SolveQapExact(instance, IdentityPlacement(c.Size));
    EXPECT_TRUE(result.Proven);
    EXPECT_FALSE(result.Cancelled);
    ASSERT_TRUE(IsPlacement(instance, result.Placement));
    EXPECT_EQ(result.Length, QapLength(instance, result.Placement));
    EXPECT_EQ(result.Length, BruteForceLength(instance));
    EXPECT_EQ(result.LowerBound, result.Length);
  }
}

// Manhattan distances between the cells of a rows x columns grid: 4 symmetries, 8 when
// square.
std::vector<std::int64_t> GridDistances(int rows, int columns) {
  const int n = rows * columns;
  std::vector<std::int64_t> d(static_cast<std::size_t>(n * n));
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < n; ++l) {
      d[static_cast<std::size_t>(k * n + l)] =
          std::abs(k / columns - l / columns) + std::abs(k % columns - l % columns);
    }
  }
  return d;
}

// Problems with symmetries (grid distances, elements without connections, equal rows),
// where the solver explores one child per class of equivalent children.
TEST(QapExactTest, SymmetricProblemsAgreeWithBruteForce) {
  struct TCase {
    int Rows, Columns, Unconnected;
    bool SymmetricC;
    std::uint64_t Seed;
  };
  for (const TCase& c : {TCase{3, 3, 0, true, 1}, TCase{3, 3, 3, true, 2}, TCase{2, 4, 2, false, 3},
                         TCase{2, 3, 0, false, 4}, TCase{1, 8, 4, true, 5}}) {
    SCOPED_TRACE(::testing::Message() << c.Rows << " x " << c.Columns << " seed " << c.Seed);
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
    const TQapExactResult result = SolveQapExact(instance, IdentityPlacement(instance.Size));
    EXPECT_TRUE(result.Proven);
    EXPECT_EQ(result.Length, BruteForceLength(instance));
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
    const TQapBranchForm form = MakeQapBranchForm(RandomInstance(c));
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
    const double optimum = LoadQaplibOptimalLength(name);
    TQapExactOptions limited;
    limited.Seconds = 0.01;
    const TQapExactResult early = SolveQapExact(instance, IdentityPlacement(12), limited);
    EXPECT_LE(early.LowerBound, optimum);
    EXPECT_GE(early.Length, optimum);
    EXPECT_TRUE(early.Proven || early.TimedOut);

    const TQapExactResult result = SolveQapExact(instance, IdentityPlacement(12));
    EXPECT_TRUE(result.Proven);
    EXPECT_EQ(result.Length, optimum);
    EXPECT_EQ(result.LowerBound, optimum);
    EXPECT_GT(result.Nodes, 0u);
  }
}

// Cancelling at the first progress report leaves a valid incumbent and a valid bound, and
// every report in between holds valid figures.
TEST(QapExactTest, CancelReturnsIncumbentAndBound) {
  const TQapInstance instance = LoadQaplibInstance("nug12");
  const double optimum = LoadQaplibOptimalLength("nug12");
  for (const int reportsBeforeCancel : {1, 3}) {
    int reports = 0;
    TQapExactOptions options;
    options.Threads = 1;
    options.Progress = [&](const TQapExactProgress& progress) {
      EXPECT_LE(progress.LowerBound, optimum);
      EXPECT_GE(progress.BestLength, optimum);
      return ++reports < reportsBeforeCancel;
    };
    const TQapExactResult result = SolveQapExact(instance, IdentityPlacement(12), options);
    ASSERT_TRUE(IsPlacement(instance, result.Placement));
    EXPECT_EQ(result.Length, QapLength(instance, result.Placement));
    EXPECT_LE(result.LowerBound, optimum);
    EXPECT_LE(result.LowerBound, result.Length);
    if (result.Proven) {
      EXPECT_EQ(result.Length, optimum);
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
  TQapExactOptions options;
  options.Seconds = 0.1;
  const std::vector<int> start = IdentityPlacement(30);
  const TQapExactResult result = SolveQapExact(instance, start, options);
  EXPECT_TRUE(result.TimedOut);
  EXPECT_FALSE(result.Proven);
  ASSERT_TRUE(IsPlacement(instance, result.Placement));
  EXPECT_EQ(result.Length, QapLength(instance, result.Placement));
  EXPECT_LE(result.Length, QapLength(instance, start));
  EXPECT_LT(result.LowerBound, result.Length);
  EXPECT_GT(result.LowerBound, 0);
}

TEST(QapExactTest, ThreadCountsAgreeOnTheOptimum) {
  const TQapInstance instance = RandomInstance({11, false, true, false, 30, 11});
  double length = -1;
  for (const int threads : {1, 2, 4}) {
    TQapExactOptions options;
    options.Threads = threads;
    const TQapExactResult result = SolveQapExact(instance, IdentityPlacement(11), options);
    EXPECT_TRUE(result.Proven) << threads << " threads";
    if (length < 0) length = result.Length;
    EXPECT_EQ(result.Length, length) << threads << " threads";
  }
}

TEST(QapExactTest, TinyProblems) {
  for (int n = 0; n <= 3; ++n) {
    std::mt19937_64 random(static_cast<std::uint64_t>(n));
    TQapInstance instance;
    instance.Size = n;
    instance.Connections = RandomQapMatrix(n, random, 9, false, true);
    instance.Distances = RandomQapMatrix(n, random, 9, false, true);
    const TQapExactResult result = SolveQapExact(instance, IdentityPlacement(n));
    EXPECT_TRUE(result.Proven) << n;
    EXPECT_EQ(result.Length, n == 0 ? 0 : BruteForceLength(instance)) << n;
  }
}

TEST(QapExactTest, RefusesBadStartsAndOversizedEntries) {
  TQapInstance instance = RandomInstance({4, true, true, false, 9, 1});
  EXPECT_THROW(SolveQapExact(instance, {0, 1, 1, 3}), std::invalid_argument);
  EXPECT_THROW(SolveQapExact(instance, {0, 1, 2}), std::invalid_argument);
  instance.Connections[1] = std::int64_t{1} << 40;
  instance.Distances[1] = std::int64_t{1} << 30;
  try {
    SolveQapExact(instance, IdentityPlacement(4));
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tolvane
