#include "usecases/search_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "problem/placement.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

using testing::BruteForceObjective;
using testing::RandomQapInstance;

// The entries' bound is never above the optimum, with negative entries and diagonals too, and
// is the objective itself where every off-diagonal distance is the same.
TEST(EntriesBound, NeverAboveTheOptimumAndExactForEqualDistances) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    TQapInstance instance = RandomQapInstance(6, seed, 20, seed % 2 == 0, false, true);
    for (std::size_t cell = 0; cell < instance.Connections.size(); cell += 3) {
      instance.Connections[cell] -= 15;
      instance.Distances[cell] -= 9;
    }
    EXPECT_LE(EntriesBound(instance), BruteForceObjective(instance)) << seed;
  }
  TQapInstance equal = RandomQapInstance(5, 3, 9, false, true, false);
  for (int k = 0; k < 5; ++k) {
    for (int l = 0; l < 5; ++l)
      equal.Distances[static_cast<std::size_t>(k * 5 + l)] = k == l ? 0 : 4;
  }
  EXPECT_EQ(EntriesBound(equal), BruteForceObjective(equal));
}

// The root bound runs for up to kRootBoundMostFreeElements free elements (pins count off), and
// above it the record says the bound is the entries' and why.
TEST(SearchPlacement, TheRootBoundUpToItsFreeElements) {
  const int n = kRootBoundMostFreeElements + 1;
  const TQapInstance instance = RandomQapInstance(n, 5, 9, true, true, false);
  struct TCase {
    TFixedPairs Fixed;
    bool Root;
  };
  for (const TCase& c : {TCase{{}, false}, TCase{{{0, 0}}, true}}) {
    SCOPED_TRACE(c.Fixed.size());
    TSearchRequest request;
    request.Fixed = c.Fixed;
    request.Iterations = 3;
    request.BoundBeside = false;
    TRunControl run;
    const auto found = SearchPlacement(instance, request, run);
    ASSERT_TRUE(found) << found.Message();
    EXPECT_EQ(found->BoundMethod == "entries", !c.Root);
    EXPECT_EQ(found->BoundNote.empty(), c.Root);
    if (!c.Root) {
      EXPECT_EQ(found->BoundObjective, EntriesBound(instance));
      EXPECT_NE(found->BoundNote.find(std::to_string(kRootBoundMostFreeElements)),
                std::string::npos);
    }
    EXPECT_EQ(found->Iterations, 3u);
    EXPECT_TRUE(found->Searched);
    EXPECT_LE(found->Objective, found->StartObjective);
    EXPECT_EQ(found->Objective, QapObjective(instance, found->Placement));
  }
}

// A run that is out of time before it starts, or stopped by its sink at the first report (the
// one before the bound), returns the start and says it had no time to search.
TEST(SearchPlacement, NoTimeToSearchReturnsTheStart) {
  const TQapInstance instance = RandomQapInstance(40, 2, 50, true, true, false);
  const std::vector<int> start = OrderPlacement(instance).Placement;
  struct TCase {
    const char* Name;
    double Seconds;
    bool StopAtFirstReport;
  };
  for (const TCase& c : {TCase{"NoTime", 0.0, false}, TCase{"StoppedAtOnce", 60.0, true}}) {
    SCOPED_TRACE(c.Name);
    int reports = 0;
    TRunControl* control = nullptr;
    TRunControl run(c.Seconds, [&](const TRunProgress&) {
      if (reports++ == 0 && c.StopAtFirstReport) control->RequestStop();
    });
    control = &run;
    const auto found = SearchPlacement(instance, TSearchRequest{}, run);
    ASSERT_TRUE(found) << found.Message();
    EXPECT_FALSE(found->Searched);
    EXPECT_EQ(found->Iterations, 0u);
    EXPECT_EQ(found->Placement, start);
    EXPECT_EQ(found->Objective, found->StartObjective);
    EXPECT_EQ(found->Cancelled, c.StopAtFirstReport);
    EXPECT_GE(reports, 1);
  }
}

// A second search of the same problem goes on from where the relaxation beside the first ended
// (its steps add up), and the bound it reaches holds.
TEST(SearchPlacement, SecondSearchGoesOnFromTheFirstsRelaxation) {
  const TQapInstance instance = testing::LoadQaplibInstance("nug12");
  const auto optimum = static_cast<std::int64_t>(2 * testing::LoadQaplibOptimalLength("nug12"));
  TSearchRequest request;
  TRunControl firstRun(0.4);
  const auto first = SearchPlacement(instance, request, firstRun);
  ASSERT_TRUE(first) << first.Message();
  ASSERT_TRUE(first->DnnState);
  EXPECT_GT(first->DnnState->Steps, 0);
  request.WarmDnn = first->DnnState;
  request.Seed = 2;
  TRunControl secondRun(0.4);
  const auto second = SearchPlacement(instance, request, secondRun);
  ASSERT_TRUE(second) << second.Message();
  ASSERT_TRUE(second->DnnState);
  EXPECT_GT(second->DnnState->Steps, first->DnnState->Steps);
  EXPECT_EQ(second->BoundMethod, "dnn");
  EXPECT_LE(second->BoundObjective, optimum);
}

// A start that is not a placement and pins that clash are refused with their messages.
TEST(SearchPlacement, RefusesABadStartAndBadPins) {
  const TQapInstance instance = RandomQapInstance(6, 1, 9, true, true, false);
  TSearchRequest badStart;
  badStart.Start = {0, 1, 2, 3, 4, 4};
  TRunControl run;
  const auto start = SearchPlacement(instance, badStart, run);
  ASSERT_FALSE(start);
  EXPECT_NE(start.Message().find("not a permutation"), std::string::npos);
  TSearchRequest badPins;
  badPins.Fixed = {{0, 2}, {1, 2}};
  EXPECT_FALSE(SearchPlacement(instance, badPins, run));
}

}  // namespace
}  // namespace tolvane
