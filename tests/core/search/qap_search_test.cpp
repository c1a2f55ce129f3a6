#include "search/qap_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qap_test_support.h"
#include "search/qap_swap_state.h"

namespace tolvane {
namespace {

// A random instance; entries 0 .. maxEntry, each matrix symmetric or not, diagonals zero or not.
constexpr auto RandomInstance = &testing::RandomQapInstance;

using testing::BruteForceLength;
using testing::IdentityPlacement;

struct TQaplibProblem {
  TQapInstance Instance;
  double OptimalLength = 0;
};

// A committed QAPLIB problem and its known optimal L.
TQaplibProblem LoadQaplib(const std::string& name) {
  return {testing::LoadQaplibInstance(name), testing::LoadQaplibOptimalLength(name)};
}

// --- The delta matrix -----------------------------------------------------------------------

struct TDeltaCase {
  const char* Name;
  int Size;
  std::int64_t MaxEntry;
  bool SymmetricC;
  bool SymmetricD;
  bool Diagonals;
  double Density = 1.0;  // share of C's entries kept, the others zero
};

// C with each entry (each pair of entries when symmetric) kept with the given probability.
void Thin(TQapInstance& instance, double density, bool symmetric, std::uint64_t seed) {
  std::mt19937_64 random(seed + 1000);
  const auto n = static_cast<std::size_t>(instance.Size);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = symmetric ? i : 0; j < n; ++j) {
      if (static_cast<double>(random() >> 11) * 0x1.0p-53 < density) continue;
      instance.Connections[i * n + j] = 0;
      if (symmetric) instance.Connections[j * n + i] = 0;
    }
  }
}

class SwapStateDeltas : public ::testing::TestWithParam<TDeltaCase> {};

// After every exchange of a random walk, each entry of the delta matrix must equal the change
// of the objective recomputed from scratch, and the tracked objective the recomputed one.
// sparseLimit chooses the update (0: dense, n: over the support of every exchange).
template <typename TValue, bool Symmetric, typename TIsa>
void CheckRandomWalk(const TQapInstance& instance, const TQapWorkForm& form, std::uint64_t seed,
                     int sparseLimit) {
  const int n = instance.Size;
  std::mt19937_64 random(seed);
  std::vector<int> start = IdentityPlacement(n);
  std::shuffle(start.begin(), start.end(), random);
  TQapSwapState<TValue, Symmetric, TIsa> state(form, start);
  state.SetSparseLimit(sparseLimit);
  for (int step = 0; step < 60; ++step) {
    const std::vector<int> p = state.Placement();
    const std::int64_t objective = QapObjective(instance, p);
    ASSERT_EQ(state.Cost(), form.Scale * objective) << "step " << step;
    for (int u = 0; u < n; ++u) {
      for (int v = 0; v < n; ++v) {
        if (u == v) continue;
        std::vector<int> q = p;
        std::swap(q[static_cast<std::size_t>(u)], q[static_cast<std::size_t>(v)]);
        ASSERT_EQ(static_cast<std::int64_t>(state.Delta(u, v)),
                  form.Scale * (QapObjective(instance, q) - objective))
            << "step " << step << " exchange " << u << ", " << v << " sparse limit " << sparseLimit;
      }
    }
    const int u = static_cast<int>(random() % static_cast<std::uint64_t>(n));
    const int v = (u + 1 + static_cast<int>(random() % static_cast<std::uint64_t>(n - 1))) % n;
    state.Swap(u, v);
  }
}

template <typename TValue, bool Symmetric, typename TIsa>
void CheckRandomWalks(const TQapInstance& instance, const TQapWorkForm& form, std::uint64_t seed) {
  for (const int sparseLimit : {0, instance.Size}) {
    CheckRandomWalk<TValue, Symmetric, TIsa>(instance, form, seed, sparseLimit);
  }
}

template <typename TIsa>
void CheckAllVariants(const TQapInstance& instance, const TQapWorkForm& form, std::uint64_t seed) {
  CheckRandomWalks<std::int64_t, false, TIsa>(instance, form, seed);
  if (form.Symmetric) CheckRandomWalks<std::int64_t, true, TIsa>(instance, form, seed);
  if (form.FitsDouble) {
    CheckRandomWalks<double, false, TIsa>(instance, form, seed);
    if (form.Symmetric) CheckRandomWalks<double, true, TIsa>(instance, form, seed);
  }
  if (form.FitsInt32) {
    CheckRandomWalks<std::int32_t, false, TIsa>(instance, form, seed);
    if (form.Symmetric) CheckRandomWalks<std::int32_t, true, TIsa>(instance, form, seed);
  }
}

TEST_P(SwapStateDeltas, AgreeWithRecomputationAlongRandomExchanges) {
  const TDeltaCase& c = GetParam();
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    TQapInstance instance =
        RandomInstance(c.Size, seed, c.MaxEntry, c.SymmetricC, c.SymmetricD, c.Diagonals);
    Thin(instance, c.Density, c.SymmetricC, seed);
    const TQapWorkForm form = *MakeQapWorkForm(instance);
    EXPECT_EQ(form.Symmetric, c.SymmetricC || c.SymmetricD);
    EXPECT_EQ(form.Scale, c.SymmetricC == c.SymmetricD ? 1 : 2);
    // The general formulas hold for every form, the symmetric ones for symmetric forms.
    CheckAllVariants<TQapBaseline>(instance, form, seed);
#ifdef TOLVANE_QAP_AVX2
    if (CpuHasAvx2()) CheckAllVariants<TQapAvx2>(instance, form, seed);
#endif
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SwapStateDeltas,
    ::testing::Values(TDeltaCase{"BothAsymmetricWithDiagonals", 7, 9, false, false, true},
                      TDeltaCase{"ConnectionsAsymmetric", 8, 20, false, true, false},
                      TDeltaCase{"DistancesAsymmetricWithDiagonals", 6, 15, true, false, true},
                      TDeltaCase{"BothSymmetricWithDiagonals", 9, 30, true, true, true},
                      TDeltaCase{"ThreeElements", 3, 5, false, false, true},
                      TDeltaCase{"FullRangeEntries", 8, 65535, false, true, true},
                      TDeltaCase{"FullRangeSymmetric", 7, 65535, true, true, false},
                      // Sparse connections: most exchanges have a support of a few elements.
                      TDeltaCase{"SparseSymmetric", 12, 30, true, true, false, 0.15},
                      TDeltaCase{"SparseSymmetricWithDiagonals", 11, 30, true, true, true, 0.3},
                      TDeltaCase{"SparseAsymmetric", 12, 30, false, false, true, 0.15},
                      TDeltaCase{"SparseConnectionsAsymmetric", 10, 99, false, true, false, 0.2},
                      TDeltaCase{"EmptyConnections", 6, 9, true, true, false, 0.0}),
    [](const auto& test) { return std::string(test.param.Name); });

// The scan's figures against a plain pass over the same random deltas and tabu ends, with
// ties (few distinct deltas), some elements pinned, and newBest and longAgo that make exchanges
// aspired or not.
template <typename TIsa>
void CheckScan(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const int n = 3 + static_cast<int>(random() % 20);
  const int movable = 2 + static_cast<int>(random() % static_cast<std::uint64_t>(n - 1));
  const auto cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<std::int32_t> delta(cells), until(cells), untilT(cells);
  for (std::size_t k = 0; k < cells; ++k) {
    delta[k] = static_cast<std::int32_t>(random() % 7) - 3;
    until[k] = static_cast<std::int32_t>(random() % 40);
    untilT[k] = static_cast<std::int32_t>(random() % 40);
  }
  const std::int32_t now = 10 + static_cast<std::int32_t>(random() % 25);
  const std::int32_t longAgo = static_cast<std::int32_t>(random() % 12);
  const auto newBest = static_cast<std::int32_t>(random() % 5) - 4;
  TQapScan<std::int32_t> expected;
  bool aspired = false;
  for (int u = 0; u + 1 < movable; ++u) {
    for (int v = u + 1; v < movable; ++v) {
      const std::size_t k = static_cast<std::size_t>(u * n + v);
      if (std::min(until[k], untilT[k]) < now && delta[k] < expected.Best) {
        expected.Best = delta[k];
        expected.BestRow = u;
      }
      if (delta[k] < expected.Least) {
        expected.Least = delta[k];
        expected.LeastRow = u;
      }
      aspired = aspired || delta[k] < newBest || std::max(until[k], untilT[k]) < longAgo;
    }
  }
  const TQapScan<std::int32_t> scan =
      TIsa::Scan(delta.data(), until.data(), untilT.data(), n, movable, now, longAgo, newBest);
  EXPECT_EQ(scan.Best, expected.Best) << "seed " << seed;
  EXPECT_EQ(scan.BestRow, expected.BestRow) << "seed " << seed;
  EXPECT_EQ(scan.Least, expected.Least) << "seed " << seed;
  EXPECT_EQ(scan.LeastRow, expected.LeastRow) << "seed " << seed;
  EXPECT_EQ(scan.Aspired, aspired) << "seed " << seed;
}

TEST(SwapScan, FindsTheBestAllowedAndTheLeastExchangeAndWhetherAnyIsAspired) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    CheckScan<TQapBaseline>(seed);
#ifdef TOLVANE_QAP_AVX2
    if (CpuHasAvx2()) CheckScan<TQapAvx2>(seed);
#endif
  }
}

TEST(QapWorkForm, UsesThirtyTwoBitsOrDoublesOnlyWhenEverySumFits) {
  const TQapWorkForm small = *MakeQapWorkForm(RandomInstance(50, 1, 99, true, true, false));
  EXPECT_TRUE(small.FitsInt32);
  EXPECT_TRUE(small.FitsDouble);
  // Every problem the program takes (n <= 50, entries <= 65535) fits in doubles.
  for (const bool symmetric : {false, true}) {
    const TQapWorkForm full =
        *MakeQapWorkForm(RandomInstance(50, 1, 65535, symmetric, false, true));
    EXPECT_FALSE(full.FitsInt32);
    EXPECT_TRUE(full.FitsDouble);
  }
  // Entries of 2^24 at n = 10: sums past 2^53, yet inside the range rule.
  EXPECT_FALSE(
      MakeQapWorkForm(RandomInstance(10, 1, std::int64_t{1} << 24, true, true, false))->FitsDouble);
  // Dense problems of 0 .. 99 keep 32 bits far beyond n = 330: the rule follows the largest
  // row sum, not the sum of all entries.
  EXPECT_TRUE(MakeQapWorkForm(RandomInstance(1200, 1, 99, true, true, false))->FitsInt32);
}

// A state whose build is told to end is not ready (the search then keeps its start); a Reset
// without an end makes it whole again, with the cost and deltas of its placement.
TEST(SwapState, GivesUpItsBuildWhenTheRunEnds) {
  for (const bool symmetric : {true, false}) {
    SCOPED_TRACE(symmetric);
    const TQapInstance instance = RandomInstance(9, 4, 30, symmetric, symmetric, false);
    const TQapWorkForm form = *MakeQapWorkForm(instance);
    std::vector<int> start = IdentityPlacement(9);
    std::swap(start[1], start[7]);
    int asked = 0;
    auto check = [&](auto& state) {
      EXPECT_FALSE(state.Ready());
      EXPECT_EQ(asked, 1);
      ASSERT_TRUE(state.Reset(start));
      EXPECT_TRUE(state.Ready());
      EXPECT_EQ(state.Cost(), form.Scale * QapObjective(instance, start));
      std::vector<int> moved = start;
      std::swap(moved[2], moved[5]);
      EXPECT_EQ(static_cast<std::int64_t>(state.Delta(2, 5)),
                form.Scale * (QapObjective(instance, moved) - QapObjective(instance, start)));
    };
    const auto ended = [&] { return ++asked > 0; };
    if (symmetric) {
      TQapSwapState<std::int64_t, true> state(form, start, ended);
      check(state);
    } else {
      TQapSwapState<std::int64_t, false> state(form, start, ended);
      check(state);
    }
  }
}

// Entries of +-a in A and +-b in B, symmetric, n = 8: the 32-bit rule gives
// (8 L + 40 M) D = (8 * 8 a + 40 a) b = 104 a b, which is at most 2^31 - 1 for a = 4096 and
// b = 5041 and above it for b = 5042. Just inside, the 32-bit deltas must agree with the
// objective recomputed along a walk (its deltas reach about 1.3e9).
TEST(QapWorkForm, ThirtyTwoBitRuleAtItsEdge) {
  struct TEdge {
    std::int64_t B;
    bool Fits;
  };
  for (const TEdge edge : {TEdge{5041, true}, TEdge{5042, false}}) {
    SCOPED_TRACE(edge.B);
    const int n = 8;
    std::mt19937_64 random(7);
    TQapInstance instance;
    instance.Size = n;
    instance.Connections.assign(64, 0);
    instance.Distances.assign(64, 0);
    for (int i = 0; i < n; ++i) {
      for (int j = i; j < n; ++j) {
        const auto a = static_cast<std::size_t>(i * n + j);
        const auto t = static_cast<std::size_t>(j * n + i);
        instance.Connections[a] = instance.Connections[t] = (random() & 1) ? 4096 : -4096;
        instance.Distances[a] = instance.Distances[t] = (random() & 1) ? edge.B : -edge.B;
      }
    }
    const TQapWorkForm form = *MakeQapWorkForm(instance);
    ASSERT_EQ(form.Scale, 1);
    EXPECT_EQ(form.FitsInt32, edge.Fits);
    EXPECT_TRUE(form.FitsDouble);
    if (form.FitsInt32) {
      for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        CheckRandomWalks<std::int32_t, true, TQapBaseline>(instance, form, seed);
        CheckRandomWalks<std::int32_t, false, TQapBaseline>(instance, form, seed);
      }
    }
  }
}

// --- The search -----------------------------------------------------------------------------

// The search under a run control without a time limit: the budget alone ends it.
TQapSearchResult Search(const TQapInstance& instance, const std::vector<int>& start,
                        const TQapSearchOptions& options) {
  TRunControl run;
  TQapSearchRun result = ImproveQapPlacement(instance, start, options, run);
  EXPECT_TRUE(result.Ok()) << result.Message();
  return result.Ok() ? *result : TQapSearchResult{};
}

TQapSearchOptions IterationBudget(std::uint64_t iterations, std::uint64_t seed = 1) {
  TQapSearchOptions options;
  options.Iterations = iterations;
  options.Seed = seed;
  return options;
}

TEST(ImproveQapPlacement, NeverReturnsALongerPlacementAndReportsItsTrueLength) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    const int n = 4 + static_cast<int>(seed) * 3;
    const TQapInstance instance =
        RandomInstance(n, seed, seed % 2 ? 65535 : 50, seed % 3 == 0, seed % 2 == 0, seed % 4 == 1);
    std::vector<int> start = IdentityPlacement(n);
    std::shuffle(start.begin(), start.end(), std::mt19937_64(seed));
    // A start that is already a good placement: the best of a first search.
    const std::vector<int> good = Search(instance, start, IterationBudget(500)).Placement;
    for (const std::vector<int>& from : {start, good}) {
      for (const std::uint64_t budget : {1u, 7u, 300u}) {
        for (const int threads : {1, 2, 3}) {
          TQapSearchOptions options = IterationBudget(budget, seed + 100);
          options.Threads = threads;
          const TQapSearchResult result = Search(instance, from, options);
          ASSERT_TRUE(IsPlacement(instance, result.Placement));
          EXPECT_LE(result.Length, QapLength(instance, from))
              << "n " << n << " budget " << budget << " threads " << threads;
          EXPECT_EQ(result.Length, QapLength(instance, result.Placement));
          EXPECT_EQ(result.Objective, QapObjective(instance, result.Placement));
          EXPECT_EQ(result.Iterations, budget);
          EXPECT_FALSE(result.Cancelled);
        }
      }
    }
  }
}

TEST(ImproveQapPlacement, IsDeterministicForASeedAnIterationBudgetAndAThreadCount) {
  const TQapInstance instance = RandomInstance(30, 7, 99, true, true, false);
  const TQapSearchResult first = Search(instance, IdentityPlacement(30), IterationBudget(3000, 5));
  const TQapSearchResult second = Search(instance, IdentityPlacement(30), IterationBudget(3000, 5));
  EXPECT_EQ(first.Placement, second.Placement);
  EXPECT_EQ(first.Length, second.Length);
  EXPECT_EQ(first.Iterations, second.Iterations);
  // Long enough for many restarts, crossovers of elites and meetings of the threads (whose
  // timing differs from run to run).
  const TQapInstance hard = RandomInstance(20, 9, 99, false, true, false);
  for (const int threads : {1, 2, 4}) {
    TQapSearchOptions options = IterationBudget(120000, 3);
    options.Threads = threads;
    const TQapSearchResult a = Search(hard, IdentityPlacement(20), options);
    const TQapSearchResult b = Search(hard, IdentityPlacement(20), options);
    EXPECT_EQ(a.Placement, b.Placement) << threads << " threads";
    EXPECT_EQ(a.Objective, b.Objective) << threads << " threads";
    EXPECT_EQ(a.Iterations, options.Iterations);
    EXPECT_EQ(b.Iterations, options.Iterations);
  }
}

TEST(ImproveQapPlacement, FindsTheOptimumOfSmallRandomProblems) {
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    const int n = 5 + static_cast<int>(seed % 3);
    const TQapInstance instance =
        RandomInstance(n, seed, 1000, seed % 2 == 0, seed % 3 == 0, seed % 4 == 0);
    const TQapSearchResult result =
        Search(instance, IdentityPlacement(n), IterationBudget(2000, seed));
    EXPECT_EQ(result.Length, BruteForceLength(instance)) << "seed " << seed;
  }
}

// Sparse connections take the update over each exchange's support; with elements pinned (the
// search relabels them last) the result keeps the pins, is no longer than the start and its
// tracked cost agrees with the recomputed one (the search checks that before it returns).
TEST(ImproveQapPlacement, SearchesSparseProblemsWithPins) {
  const TFixedPairs fixed{{3, 10}, {17, 0}, {40, 59}};
  for (const bool symmetric : {true, false}) {
    SCOPED_TRACE(symmetric);
    TQapInstance instance = RandomInstance(60, 5, 99, symmetric, symmetric, false);
    Thin(instance, 0.05, symmetric, 5);
    const std::vector<int> start = WithFixedPairs(IdentityPlacement(60), fixed);
    for (const int threads : {1, 2}) {
      TQapSearchOptions options = IterationBudget(600, 3);
      options.Fixed = fixed;
      options.Threads = threads;
      const TQapSearchResult result = Search(instance, start, options);
      ASSERT_TRUE(IsPlacement(instance, result.Placement));
      for (const TFixedPair& pair : fixed) {
        EXPECT_EQ(result.Placement[static_cast<std::size_t>(pair.Element)], pair.Position);
      }
      EXPECT_LT(result.Objective, QapObjective(instance, start));
      EXPECT_EQ(result.Objective, QapObjective(instance, result.Placement));
      EXPECT_EQ(result.Iterations, 600u);
    }
  }
}

TEST(ImproveQapPlacement, ReachesTheKnownOptimaOfQaplibProblems) {
  for (const char* name : {"nug12", "had12", "chr12a", "tai12b"}) {
    const TQaplibProblem problem = LoadQaplib(name);
    const TQapSearchResult result = Search(
        problem.Instance, IdentityPlacement(problem.Instance.Size), IterationBudget(50000, 1));
    EXPECT_EQ(result.Length, problem.OptimalLength) << name;
  }
}

TEST(ImproveQapPlacement, StopsAtTheTargetLength) {
  const TQaplibProblem problem = LoadQaplib("nug12");
  TQapSearchOptions options = IterationBudget(1000000);
  options.TargetObjective = static_cast<std::int64_t>(2 * problem.OptimalLength);
  const TQapSearchResult result =
      Search(problem.Instance, IdentityPlacement(problem.Instance.Size), options);
  EXPECT_EQ(result.Length, problem.OptimalLength);
  EXPECT_LT(result.Iterations, options.Iterations);
}

TEST(ImproveQapPlacement, TargetsAtTheEdgesOfSixtyFourBitsAreClamped) {
  // Connections symmetric, distances not: the work form doubles the distances (Scale 2), so
  // a target past half the 64-bit range would overflow when scaled unless clamped.
  const TQapInstance instance = RandomInstance(12, 5, 99, true, false, false);
  ASSERT_EQ(MakeQapWorkForm(instance)->Scale, 2);
  const std::vector<int> start = IdentityPlacement(instance.Size);
  struct TCase {
    std::int64_t Target;
    bool RunsItsBudget;
  };
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  // The extremes must not overflow when scaled to the work form.
  for (const TCase& c : {TCase{kMost, false}, TCase{kMost / 2 + 1, false}, TCase{kLeast, true},
                         TCase{kLeast / 2 - 1, true}, TCase{-1, true}}) {
    TQapSearchOptions options = IterationBudget(500);
    options.TargetObjective = c.Target;
    const TQapSearchResult result = Search(instance, start, options);
    // A target the start already meets ends the search before its first exchange.
    EXPECT_EQ(result.Iterations, c.RunsItsBudget ? 500u : 0u) << c.Target;
    EXPECT_EQ(result.Objective, QapObjective(instance, result.Placement));
  }
  // No thread at all is a fault of the caller, not of the input.
  TQapSearchOptions options = IterationBudget(500);
  options.Threads = 0;
  TRunControl run;
  EXPECT_THROW((void)ImproveQapPlacement(instance, start, options, run), std::logic_error);
}

TEST(ImproveQapPlacement, ThreadsReportOnTheCallersThreadAndStopOnCancel) {
  const TQapInstance instance = RandomInstance(40, 4, 99, false, true, false);
  for (const int threads : {2, 3}) {
    TQapSearchOptions options;
    options.Threads = threads;
    std::vector<TRunProgress> reports;
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    // The stop ends it long before the time limit.
    TRunControl run(600, [&](const TRunProgress& progress) {
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
      reports.push_back(progress);
      if (reports.size() == 4) run.RequestStop();
    });
    const TQapSearchResult result =
        *ImproveQapPlacement(instance, IdentityPlacement(40), options, run);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_FALSE(elsewhere);
    ASSERT_EQ(reports.size(), 4u);
    for (std::size_t k = 1; k < reports.size(); ++k) {
      EXPECT_GT(reports[k].Iterations, reports[k - 1].Iterations);
      ASSERT_TRUE(reports[k].BestObjective && reports[k - 1].BestObjective);
      EXPECT_LE(*reports[k].BestObjective, *reports[k - 1].BestObjective);
      EXPECT_EQ(reports[k].Threads, threads);
      EXPECT_EQ(reports[k].Stage, TRunStage::Search);
    }
    // The other threads may make a few exchanges after the last report.
    EXPECT_GE(result.Iterations, reports.back().Iterations);
    EXPECT_LE(result.Objective, *reports.back().BestObjective);
    EXPECT_EQ(result.Objective, QapObjective(instance, result.Placement));
  }
}

TEST(ImproveQapPlacement, ReportsProgressAndStopsWhenTheCallbackCancels) {
  const TQapInstance instance = RandomInstance(40, 3, 99, true, true, false);
  TQapSearchOptions options;
  options.BoundObjective = 100;
  std::vector<TRunProgress> reports;
  // The stop ends it long before the time limit.
  TRunControl run(600, [&](const TRunProgress& progress) {
    reports.push_back(progress);
    if (reports.size() == 3) run.RequestStop();
  });
  const TQapSearchResult result =
      *ImproveQapPlacement(instance, IdentityPlacement(40), options, run);
  EXPECT_TRUE(result.Cancelled);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_LT(result.Seconds, 600);
  for (std::size_t k = 1; k < reports.size(); ++k) {
    EXPECT_GT(reports[k].Iterations, reports[k - 1].Iterations);
    EXPECT_LE(*reports[k].BestObjective, *reports[k - 1].BestObjective);
    EXPECT_GT(reports[k].Seconds, reports[k - 1].Seconds);
    // The known bound travels with the record, and with it the gap.
    EXPECT_EQ(reports[k].BoundObjective, options.BoundObjective);
    EXPECT_EQ(reports[k].GapPercent(), GapPercent(*reports[k].BestObjective, 100));
  }
  EXPECT_EQ(result.Iterations, reports.back().Iterations);
  EXPECT_LE(result.Objective, *reports.back().BestObjective);
  EXPECT_EQ(result.Length, QapLength(instance, result.Placement));
}

// A run whose time is up, or whose stop is asked, before the threads build their states
// returns its start with the pins applied and that placement's true length, after no exchange.
TEST(ImproveQapPlacement, OutOfTimeBeforeTheStatesReturnsThePinnedStart) {
  const TQapInstance instance = RandomInstance(12, 3, 40, true, false, false);
  std::vector<int> start = IdentityPlacement(12);
  std::swap(start[0], start[5]);
  struct TCase {
    const char* Name;
    double Seconds;
    bool Stop;
    TFixedPairs Fixed;
  };
  for (const TCase& c : {TCase{"no time", 0.0, false, {}}, TCase{"stopped", 60.0, true, {}},
                         TCase{"no time, pinned", 0.0, false, {{0, 7}, {3, 0}}}}) {
    SCOPED_TRACE(c.Name);
    TRunControl run(c.Seconds);
    if (c.Stop) run.RequestStop();
    TQapSearchOptions options;
    options.Fixed = c.Fixed;
    const TQapSearchResult result = *ImproveQapPlacement(instance, start, options, run);
    EXPECT_EQ(result.Placement, WithFixedPairs(start, c.Fixed));
    EXPECT_EQ(result.Objective, QapObjective(instance, result.Placement));
    EXPECT_EQ(result.Iterations, 0u);
    EXPECT_EQ(result.Cancelled, c.Stop);
  }
}

TEST(ImproveQapPlacement, RefusesAStartThatIsNotAPlacement) {
  const TQapInstance instance = RandomInstance(5, 1, 9, true, true, false);
  for (const std::vector<int>& start : std::vector<std::vector<int>>{
           {0, 1, 2, 3}, {0, 1, 2, 3, 3}, {0, 1, 2, 3, 5}, {-1, 1, 2, 3, 4}}) {
    TRunControl run;
    const TQapSearchRun result = ImproveQapPlacement(instance, start, IterationBudget(10), run);
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.Kind(), TProblemFault::NotAPlacement);
    EXPECT_NE(result.Message().find("not a permutation"), std::string::npos) << result.Message();
  }
}

// A bound raised by another thread while the search runs: the progress carries it, and the
// search ends as soon as its best placement reaches it, long before its time limit.
TEST(QapSearchTest, EndsWhenTheRisingBoundIsReached) {
  const TQapInstance instance = testing::RandomQapInstance(8, 17, 20, true, true, false);
  const std::int64_t optimum = std::llround(2 * BruteForceLength(instance));
  std::atomic<std::int64_t> rising{0};
  std::optional<std::int64_t> reported;
  TRunControl run(60, [&](const TRunProgress& progress) { reported = progress.BoundObjective; });
  TQapSearchOptions options;
  options.RisingBound = &rising;
  std::thread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rising = optimum;
  });
  const auto result = ImproveQapPlacement(instance, testing::IdentityPlacement(8), options, run);
  raiser.join();
  ASSERT_TRUE(result) << result.Message();
  EXPECT_EQ(result->Objective, optimum);
  EXPECT_LT(result->Seconds, 30);
  EXPECT_FALSE(result->Cancelled);
  ASSERT_TRUE(reported);
  EXPECT_LE(*reported, optimum);
}

}  // namespace
}  // namespace tolvane
