#include "bound/qap_assignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "qap_test_support.h"

namespace tolvane {
namespace {

using testing::IdentityPlacement;
using testing::RandomQapMatrix;

std::int64_t LeastByEnumeration(const std::vector<std::int64_t>& cost, int n) {
  std::vector<int> p = IdentityPlacement(n);
  std::int64_t best = 0;
  bool first = true;
  do {
    std::int64_t sum = 0;
    for (int i = 0; i < n; ++i)
      sum += cost[static_cast<std::size_t>(i * n + p[static_cast<std::size_t>(i)])];
    if (first || sum < best) best = sum;
    first = false;
  } while (std::next_permutation(p.begin(), p.end()));
  return best;
}

// The total is the least cost, the columns a permutation that costs it, and the reduced
// costs non-negative and zero on those columns.
void ExpectOptimal(const std::vector<std::int64_t>& cost, int n, std::int64_t total,
                   const std::vector<int>& columns, const std::vector<std::int64_t>& reduced) {
  EXPECT_EQ(total, LeastByEnumeration(cost, n));
  std::vector<int> sorted = columns;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, IdentityPlacement(n));
  std::int64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const auto cell = static_cast<std::size_t>(i * n + columns[static_cast<std::size_t>(i)]);
    sum += cost[cell];
    EXPECT_EQ(reduced[cell], 0);
  }
  EXPECT_EQ(sum, total);
  for (const std::int64_t entry : reduced) EXPECT_GE(entry, 0);
}

// One solver, reused across sizes as the proof reuses it, cold and then warm from its last
// call on costs changed a little (as between Frank-Wolfe steps) or entirely.
TEST(QapAssignment, FindsTheLeastCostOfEveryPermutation) {
  std::mt19937_64 random(11);
  TQapAssignment assignment(3);
  for (int n = 0; n <= 7; ++n) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " round " << round);
      std::vector<std::int64_t> cost =
          RandomQapMatrix(n, random, round == 0 ? 3 : 100000, false, true);
      // Negative costs as well: the bounds' assignment problems have them.
      if (round == 4) {
        for (std::int64_t& entry : cost) entry -= 50000;
      }
      std::vector<int> columns(static_cast<std::size_t>(n), -1);
      std::vector<std::int64_t> reduced(cost.size(), -1);
      ExpectOptimal(cost, n, assignment.Solve(cost.data(), n, reduced.data(), columns.data()),
                    columns, reduced);
      // Without the optional outputs the least cost is the same.
      EXPECT_EQ(assignment.Solve(cost.data(), n), LeastByEnumeration(cost, n));

      for (const std::int64_t change : {std::int64_t{2}, std::int64_t{300}, std::int64_t{200000}}) {
        std::uniform_int_distribution<std::int64_t> by(-change, change);
        for (std::int64_t& entry : cost) entry += by(random);
        ExpectOptimal(cost, n,
                      assignment.SolveFromLast(cost.data(), n, reduced.data(), columns.data()),
                      columns, reduced);
      }
    }
  }
}

}  // namespace
}  // namespace tolvane
