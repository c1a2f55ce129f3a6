#include "bound/grouped_dnn_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bound/bound_beside.h"
#include "bound/lower_bound.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// A symmetric matrix whose rows fall into the given groups: the entry between two rows is the
// group pair's (random), the diagonal the group's; each group a run of rows.
std::vector<std::int64_t> GroupedMatrix(const std::vector<int>& sizes, std::mt19937_64& random) {
  std::vector<int> groupOf;
  for (std::size_t g = 0; g < sizes.size(); ++g)
    groupOf.insert(groupOf.end(), Idx(sizes[g]), int(g));
  const int n = static_cast<int>(groupOf.size()), g = static_cast<int>(sizes.size());
  std::uniform_int_distribution<std::int64_t> entry(0, 20);
  std::vector<std::int64_t> between(Idx(g) * Idx(g));
  for (int p = 0; p < g; ++p) {
    for (int q = p; q < g; ++q)
      between[Idx(p) * Idx(g) + Idx(q)] = between[Idx(q) * Idx(g) + Idx(p)] = entry(random);
  }
  std::vector<std::int64_t> diagonal(Idx(g));
  for (auto& d : diagonal) d = entry(random) / 4;
  std::vector<std::int64_t> m(Idx(n) * Idx(n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const int p = groupOf[Idx(i)], q = groupOf[Idx(j)];
      m[Idx(i) * Idx(n) + Idx(j)] = i == j ? diagonal[Idx(p)] : between[Idx(p) * Idx(g) + Idx(q)];
    }
  }
  return m;
}

std::vector<std::int64_t> RandomSymmetric(int n, std::mt19937_64& random) {
  std::uniform_int_distribution<std::int64_t> entry(0, 30);
  std::vector<std::int64_t> m(Idx(n) * Idx(n));
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j)
      m[Idx(i) * Idx(n) + Idx(j)] = m[Idx(j) * Idx(n) + Idx(i)] = entry(random);
  }
  return m;
}

struct TGroupedCase {
  const char* Name;
  std::vector<int> Sizes;  // of the groups of alike elements (or positions)
  bool OnPositions;        // the distances' rows are grouped, not the connections'
  int Pins;                // elements 0 .. Pins - 1 pinned at random
  int Groups;              // the groups the lifting finds
};

// The bound never exceeds the optimum (brute force) and lies near it, with the groups on
// either side, with pins, and with no two elements alike (the plain relaxation).
TEST(GroupedDnnBoundTest, ValidAndCloseToTheOptimum) {
  const std::vector<TGroupedCase> cases = {
      {"five unconnected of eight", {5, 1, 1, 1}, false, 0, 4},
      {"two kinds of cell", {3, 5}, false, 0, 2},
      {"alike positions", {2, 3, 1, 2}, true, 0, 4},
      {"pinned", {4, 2, 1, 1}, false, 2, 4},
      {"none alike", {1, 1, 1, 1, 1, 1, 1}, false, 0, 7},
  };
  for (const TGroupedCase& c : cases) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(c.Name) + ", seed " + std::to_string(seed));
      std::mt19937_64 random(seed);
      TQapInstance instance;
      instance.Size = 0;
      for (const int size : c.Sizes) instance.Size += size;
      const std::vector<std::int64_t> grouped = GroupedMatrix(c.Sizes, random);
      const std::vector<std::int64_t> other = RandomSymmetric(instance.Size, random);
      instance.Connections = c.OnPositions ? other : grouped;
      instance.Distances = c.OnPositions ? grouped : other;
      const auto form = MakeQapWorkForm(instance);
      ASSERT_TRUE(form);
      std::vector<int> pinned;
      if (c.Pins > 0) {
        // The pins' elements come from the first group, so the rest stay alike.
        pinned.assign(Idx(instance.Size), -1);
        for (int k = 0; k < c.Pins; ++k) pinned[Idx(k)] = instance.Size - 1 - k;
      }
      EXPECT_EQ(GroupedLifting(*form, pinned).Groups, c.Groups);
      TRunControl run;
      const auto bound = GroupedDnnBound(*form, pinned, run, 400);
      ASSERT_TRUE(bound.Bound);
      const std::int64_t least = testing::BruteForceObjective(instance, pinned);
      const std::int64_t objective = form->ObjectiveAtLeast(*bound.Bound);
      EXPECT_LE(objective, least);
      EXPECT_GE(static_cast<double>(objective), 0.85 * static_cast<double>(least));
    }
  }
}

// Every free element alike: each placement costs the same, and the bound is that cost exactly.
// A stop before the first step still gives a valid bound.
TEST(GroupedDnnBoundTest, AllAlikeIsExactAndAStopStillBounds) {
  std::mt19937_64 random(7);
  TQapInstance instance;
  instance.Size = 6;
  instance.Connections = GroupedMatrix({6}, random);
  instance.Distances = RandomSymmetric(6, random);
  const auto form = MakeQapWorkForm(instance);
  ASSERT_TRUE(form);
  TRunControl run;
  const auto bound = GroupedDnnBound(*form, {}, run);
  ASSERT_TRUE(bound.Bound);
  EXPECT_EQ(form->ObjectiveAtLeast(*bound.Bound), testing::BruteForceObjective(instance));

  instance.Connections = GroupedMatrix({3, 3}, random);
  const auto two = MakeQapWorkForm(instance);
  ASSERT_TRUE(two);
  TRunControl stopped;
  stopped.RequestStop();
  const auto early = GroupedDnnBound(*two, {}, stopped);
  ASSERT_TRUE(early.Bound);
  EXPECT_EQ(early.Iterations, 1);
  EXPECT_LE(two->ObjectiveAtLeast(*early.Bound), testing::BruteForceObjective(instance));
}

// Past the plain relaxation's 64 free elements the method takes the grouped lifting where the
// elements fall into few groups, and refuses where they do not, naming the limit. Here one
// pair of 80 elements is connected: the optimum puts it on the two nearest positions.
TEST(GroupedDnnBoundTest, TakesLargeProblemsInFewGroups) {
  std::mt19937_64 random(3);
  TQapInstance instance;
  instance.Size = 80;
  instance.Connections.assign(80 * 80, 0);
  instance.Connections[1] = instance.Connections[80] = 5;
  instance.Distances = RandomSymmetric(80, random);
  std::int64_t nearest = 1000;
  for (int k = 0; k < 80; ++k) {
    instance.Distances[Idx(k) * 81] = 0;
    for (int l = 0; l < 80; ++l) instance.Distances[Idx(k) * 80 + Idx(l)] += l == k ? 0 : 1;
    for (int l = 0; l < k; ++l)
      nearest = std::min(nearest, instance.Distances[Idx(k) * 80 + Idx(l)]);
  }
  const std::int64_t least = 10 * nearest;
  const auto taken = QapLowerBound(instance, TBoundMethod::DoublyNonnegative, {}, 0.01);
  ASSERT_TRUE(taken) << taken.Message();
  EXPECT_EQ(taken->Method, TBoundMethod::DoublyNonnegative);
  EXPECT_LE(taken->Objective, least);
  const auto form = MakeQapWorkForm(instance);
  ASSERT_TRUE(form);
  TRunControl run;
  const auto bound = GroupedDnnBound(*form, {}, run, 600);
  ASSERT_TRUE(bound.Bound);
  EXPECT_LE(form->ObjectiveAtLeast(*bound.Bound), least);
  EXPECT_GE(static_cast<double>(form->ObjectiveAtLeast(*bound.Bound)),
            0.8 * static_cast<double>(least));

  instance.Connections = RandomSymmetric(80, random);
  const auto refused = QapLowerBound(instance, TBoundMethod::DoublyNonnegative, {}, 0.1);
  EXPECT_EQ(refused.Kind(), TProblemFault::OutOfRange);
  EXPECT_NE(refused.Message().find("this problem has 80, in 80 groups"), std::string::npos)
      << refused.Message();
}

// Beside a search the grouped relaxation runs past the plain one's 40 free elements, for the
// search's whole time, and passes the quadratic programming bound. Here 5 of 48 elements are
// connected to each other alike: the optimum is the 5 positions nearest each other (all
// subsets tried).
TEST(GroupedDnnBoundTest, RisesBesideASearchPastThePlainOnesReach) {
  constexpr int n = 48, k = 5;
  std::mt19937_64 random(5);
  TQapInstance instance;
  instance.Size = n;
  instance.Connections.assign(n * n, 0);
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < k; ++j) instance.Connections[Idx(i) * n + Idx(j)] = i == j ? 0 : 1;
  }
  instance.Distances = RandomSymmetric(n, random);
  for (int i = 0; i < n; ++i) instance.Distances[Idx(i) * (n + 1)] = 0;
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  std::vector<int> chosen(k);
  const auto subsets = [&](auto&& self, int from, int depth, std::int64_t cost) -> void {
    if (cost >= least) return;
    if (depth == k) {
      least = cost;
      return;
    }
    for (int p = from; p < n; ++p) {
      std::int64_t added = 0;
      for (int d = 0; d < depth; ++d)
        added += 2 * instance.Distances[Idx(p) * n + Idx(chosen[Idx(d)])];
      chosen[Idx(depth)] = p;
      self(self, p + 1, depth + 1, cost + added);
    }
  };
  subsets(subsets, 0, 0, 0);
  EXPECT_EQ(TBoundBeside::SecondsBesideSearch(10, instance, {}), 10);
  const TQapInstance plain = testing::RandomQapInstance(n, 2, 9, true, true, true);
  EXPECT_LT(TBoundBeside::SecondsBesideSearch(10, plain, {}), 10);

  const auto start = QapLowerBound(instance, TBoundMethod::GilmoreLawler);
  ASSERT_TRUE(start);
  TBoundBeside beside(instance, {}, *start, 60);
  const auto began = std::chrono::steady_clock::now();
  while (static_cast<double>(beside.Rising().load()) < 0.95 * static_cast<double>(least) &&
         std::chrono::steady_clock::now() - began < std::chrono::seconds(60)) {
    std::this_thread::yield();
  }
  const TLowerBound reached = beside.Finish();
  EXPECT_GE(static_cast<double>(reached.Objective), 0.95 * static_cast<double>(least)) << least;
  EXPECT_LE(reached.Objective, least);
  EXPECT_EQ(reached.Method, TBoundMethod::DoublyNonnegative) << start->Objective << " " << least;
}

}  // namespace
}  // namespace tolvane
