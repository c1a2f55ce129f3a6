#include "exact/search_then_prove.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bound/dnn_bound.h"
#include "bound/lower_bound.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

using testing::BruteForceLength;
using testing::IdentityPlacement;
using testing::LoadQaplibInstance;
using testing::LoadQaplibOptimalLength;
using testing::RandomQapMatrix;

struct TCase {
  int Size;
  bool SymmetricC;
  bool SymmetricD;
  bool Diagonal;
  std::uint64_t Seed;
};

// Every shape of the work form: both symmetric, one doubled, neither.
const TCase kCases[] = {
    // n, symmetric C, symmetric D, diagonal, seed
    {5, true, true, false, 1},  {6, false, true, true, 2},   {6, true, false, true, 3},
    {7, false, false, true, 4}, {8, false, false, false, 5}, {8, true, true, true, 6},
};

TQapInstance RandomInstance(const TCase& c) {
  std::mt19937_64 random(c.Seed);
  TQapInstance instance;
  instance.Size = c.Size;
  instance.Connections = RandomQapMatrix(c.Size, random, 20, c.SymmetricC, c.Diagonal);
  instance.Distances = RandomQapMatrix(c.Size, random, 20, c.SymmetricD, c.Diagonal);
  return instance;
}

// The least objective (twice L) over all placements.
std::int64_t BruteForceObjective(const TQapInstance& instance) {
  return std::llround(2 * BruteForceLength(instance));
}

// From the identity; the call must take the problem.
TSearchThenProveResult Prove(const TQapInstance& instance, TRunControl& run,
                             const TSearchThenProveOptions& options = {}) {
  auto result = SearchThenProve(instance, IdentityPlacement(instance.Size), options, run);
  if (!result) {
    ADD_FAILURE() << "refused: " << result.Message();
    return {};
  }
  return std::move(*result);
}

// A complete run proves the brute-force optimum, exactly, odd objectives included.
TEST(QapSearchThenProve, ProvenOptimumEqualsBruteForce) {
  int odd = 0;
  for (const TCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "n " << c.Size << " seed " << c.Seed);
    const TQapInstance instance = RandomInstance(c);
    const std::int64_t optimum = BruteForceObjective(instance);
    odd += optimum % 2 != 0 ? 1 : 0;
    TRunControl run;
    const TSearchThenProveResult result = Prove(instance, run);
    EXPECT_TRUE(result.Proven);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_FALSE(result.TimedOut);
    ASSERT_TRUE(IsPlacement(instance, result.Placement));
    EXPECT_EQ(result.Objective, QapObjective(instance, result.Placement));
    EXPECT_EQ(result.Objective, optimum);
    EXPECT_EQ(result.BoundObjective, optimum);
    EXPECT_GE(result.SearchObjective, result.Objective);
    EXPECT_LE(result.Iterations, kSearchIterationsPerElement * static_cast<std::uint64_t>(c.Size));
  }
  EXPECT_GT(odd, 0) << "no case checks an odd optimum";
}

// A run stopped at once or out of time at once still reports an honest bound and a
// placement no longer than the start: bound <= optimum <= objective, and proven only when
// they meet.
TEST(QapSearchThenProve, EarlyEndReportsAnHonestBound) {
  for (const bool stop : {true, false}) {
    for (const TCase& c : kCases) {
      SCOPED_TRACE(::testing::Message()
                   << (stop ? "stopped" : "out of time") << ", n " << c.Size << " seed " << c.Seed);
      const TQapInstance instance = RandomInstance(c);
      const std::int64_t optimum = BruteForceObjective(instance);
      TRunControl run(stop ? TRunControl::kNoLimit : 1e-9);
      if (stop) run.RequestStop();
      const TSearchThenProveResult result = Prove(instance, run);
      ASSERT_TRUE(IsPlacement(instance, result.Placement));
      EXPECT_EQ(result.Objective, QapObjective(instance, result.Placement));
      EXPECT_LE(result.Objective, QapObjective(instance, IdentityPlacement(c.Size)));
      EXPECT_LE(result.BoundObjective, optimum);
      EXPECT_GE(result.Objective, optimum);
      EXPECT_EQ(result.Proven, result.BoundObjective == result.Objective);
      if (result.Proven) continue;
      if (stop) {
        EXPECT_TRUE(result.Cancelled);
        EXPECT_EQ(result.Nodes, 0u);  // the proof does not begin
      } else {
        EXPECT_TRUE(result.TimedOut);
      }
    }
  }
}

// Every position equally far from every other: the root bound is every placement's
// objective, so the start is proven without search or tree.
TEST(QapSearchThenProve, RootBoundReachedEndsAtOnce) {
  std::mt19937_64 random(3);
  TQapInstance uniform;
  uniform.Size = 6;
  uniform.Connections = RandomQapMatrix(6, random, 50, false, false);
  uniform.Distances.assign(36, 7);
  for (int k = 0; k < 6; ++k) uniform.Distances[static_cast<std::size_t>(k * 7)] = 0;
  TRunControl run;
  const TSearchThenProveResult result = Prove(uniform, run);
  EXPECT_TRUE(result.Proven);
  EXPECT_EQ(result.Objective, QapObjective(uniform, IdentityPlacement(6)));
  EXPECT_EQ(result.Iterations, 0u);
  EXPECT_EQ(result.Nodes, 0u);
}

// Progress: the search's stage with the root bound, then the proof's with the search's
// iterations, on the proof's thread count; the bound never below the root bound and never
// below what an earlier report showed (the relaxations beside raise it in either stage).
TEST(QapSearchThenProve, ProgressCarriesTheSearchAndTheRootBound) {
  const TQapInstance instance = LoadQaplibInstance("nug12");
  const auto optimum = std::llround(2 * LoadQaplibOptimalLength("nug12"));
  const auto root = QapObjectiveLowerBound(instance);
  ASSERT_TRUE(root.Ok());
  std::vector<TRunProgress> reports;
  TRunControl run(TRunControl::kNoLimit,
                  [&](const TRunProgress& progress) { reports.push_back(progress); });
  TSearchThenProveOptions options;
  options.Threads = 1;
  options.Seed = 7;
  const TSearchThenProveResult result = Prove(instance, run, options);
  EXPECT_TRUE(result.Proven);
  EXPECT_EQ(result.Objective, optimum);
  ASSERT_FALSE(reports.empty());
  TRunStage stage = TRunStage::Search;
  double seconds = 0;
  std::int64_t shown = *root;
  for (const TRunProgress& progress : reports) {
    ASSERT_TRUE(progress.BoundObjective && progress.BestObjective);
    EXPECT_GE(*progress.BestObjective, optimum);
    EXPECT_LE(*progress.BoundObjective, optimum);
    EXPECT_GE(*progress.BoundObjective, shown);
    shown = *progress.BoundObjective;
    EXPECT_GE(progress.Seconds, seconds);
    seconds = progress.Seconds;
    if (progress.Stage == TRunStage::Search) {
      EXPECT_EQ(stage, TRunStage::Search) << "a search report after the proof began";
      EXPECT_LE(progress.Iterations, result.Iterations);
    } else {
      stage = TRunStage::Proof;
      EXPECT_EQ(progress.Iterations, result.Iterations);
      EXPECT_EQ(progress.Threads, 1);
    }
  }
}

// The relaxations beside a proof: enough steps of the doubly nonnegative one where it works
// beside (at least a tenth of a limited run), never past the run's time, and only the tenth
// where it does not (more than TBoundBeside::kDnnBesideFreeElements free elements).
TEST(QapSearchThenProve, TimeOfTheBoundBeside) {
  const TQapInstance small = testing::RandomQapInstance(12, 1, 9, true, true, false);
  const TQapInstance large = testing::RandomQapInstance(48, 1, 9, true, true, false);
  const double steps = kBesideSteps * DnnStepSeconds(12);
  struct TBesideCase {
    const TQapInstance* Instance;
    TFixedPairs Fixed;
    double Remaining;
    double Expected;
  };
  const TBesideCase cases[] = {
      {&small, {}, TRunControl::kNoLimit, std::max(steps, 1.0)},
      {&small, {}, 1e6, 1e5},
      {&small, {}, steps / 2, steps / 2},
      {&large, {}, 100, 10},
      {&large, {}, TRunControl::kNoLimit, 1},
      {&large,
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}},
       1e6,
       std::max(1e5, kBesideSteps * DnnStepSeconds(40))},
  };
  for (const TBesideCase& c : cases) {
    EXPECT_DOUBLE_EQ(SecondsBesideProof(*c.Instance, c.Fixed, c.Remaining), c.Expected)
        << c.Instance->Size << " elements, " << c.Fixed.size() << " pinned, " << c.Remaining;
  }
}

TEST(QapSearchThenProve, RefusesAStartThatIsNotAPlacement) {
  const TQapInstance instance = RandomInstance(kCases[0]);
  for (const std::vector<int>& start : {std::vector<int>{0, 1, 2, 3, 3}, std::vector<int>{0}}) {
    TRunControl run;
    const auto result = SearchThenProve(instance, start, {}, run);
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.Kind(), TProblemFault::NotAPlacement);
  }
}

}  // namespace
}  // namespace tolvane
