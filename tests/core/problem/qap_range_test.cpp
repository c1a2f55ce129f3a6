// Exact lengths at the largest sizes and entries the core takes, and refusal beyond them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bound/lower_bound.h"
#include "problem/qap_instance.h"
#include "qap_test_support.h"
#include "search/qap_search.h"

namespace tolvane {
namespace {

__extension__ using TInt128 = __int128;

constexpr std::int64_t kTop = 2147483647;  // 2^31 - 1, the largest entry of a problem file

// Entries of C in 0 .. maxC, of D in top - spread .. top; neither matrix symmetric.
TQapInstance LargeInstance(int n, std::int64_t maxC, std::int64_t top, std::int64_t spread,
                           std::uint64_t seed) {
  std::mt19937_64 random(seed);
  TQapInstance instance;
  instance.Size = n;
  instance.Connections = testing::RandomQapMatrix(n, random, maxC, false, true);
  instance.Distances = testing::RandomQapMatrix(n, random, spread, false, true);
  for (std::int64_t& d : instance.Distances) d = top - d;
  return instance;
}

// The objective summed in 128 bits, independently of the core.
TInt128 Objective128(const TQapInstance& instance, const std::vector<int>& p) {
  TInt128 sum = 0;
  for (int i = 0; i < instance.Size; ++i) {
    for (int j = 0; j < instance.Size; ++j) {
      sum += static_cast<TInt128>(instance.C(i, j)) *
             instance.D(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)]);
    }
  }
  return sum;
}

// objective / 2 in decimal, from the 128-bit sum (non-negative here).
std::string LengthText128(TInt128 objective) {
  TInt128 whole = objective / 2;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
    whole /= 10;
  } while (whole > 0);
  return objective % 2 != 0 ? digits + ".5" : digits;
}

TEST(QapRange, LengthsAtN256WithEntriesNearTheTopAreExact) {
  // C up to 8191 and D near 2^31 - 1: objectives about 2^59, far past what a double holds
  // exactly, yet inside what the core takes.
  const int n = 256;
  const TQapInstance instance = LargeInstance(n, 8191, kTop, 4096, 11);
  ASSERT_FALSE(CheckQapRange(instance).has_value()) << *CheckQapRange(instance);
  const std::vector<int> start = testing::IdentityPlacement(n);
  ASSERT_GT(Objective128(instance, start), TInt128{1} << 58);

  EXPECT_EQ(static_cast<TInt128>(QapObjective(instance, start)), Objective128(instance, start));
  for (const int threads : {1, 2}) {
    TQapSearchOptions options;
    options.Iterations = 60;
    options.Threads = threads;
    const TQapSearchResult result = ImproveQapPlacement(instance, start, options);
    ASSERT_TRUE(IsPlacement(instance, result.Placement));
    const TInt128 truth = Objective128(instance, result.Placement);
    EXPECT_EQ(static_cast<TInt128>(result.Objective), truth) << threads << " threads";
    EXPECT_EQ(QapLengthText(result.Objective), LengthText128(truth)) << threads << " threads";
    EXPECT_LT(result.Objective, QapObjective(instance, start));
  }
  // The bound of the same problem is no more than the length of any placement.
  const auto bound = QapObjectiveLowerBound(instance);
  ASSERT_TRUE(bound.Ok()) << bound.Message();
  EXPECT_LE(static_cast<TInt128>(*bound), Objective128(instance, start));
}

TEST(QapRange, RefusesProblemsWhoseSumsCouldPassSixtyFourBits) {
  struct TCase {
    const char* Name;
    TQapInstance Instance;
  };
  const TCase cases[] = {
      {"n 256, all entries near the top", LargeInstance(256, kTop, kTop, 1000, 3)},
      {"n 3, all entries at the top", LargeInstance(3, 0, kTop, 0, 4)},
      {"n 40, C up to 2^20", LargeInstance(40, 1 << 20, kTop, 10, 5)},
  };
  for (TCase c : cases) {
    if (c.Instance.Size == 3) {
      for (std::int64_t& value : c.Instance.Connections) value = kTop;
    }
    const auto fault = CheckQapRange(c.Instance);
    ASSERT_TRUE(fault.has_value()) << c.Name;
    EXPECT_NE(fault->find("too large"), std::string::npos) << *fault;
    const std::vector<int> start = testing::IdentityPlacement(c.Instance.Size);
    try {
      ImproveQapPlacement(c.Instance, start, TQapSearchOptions{});
      ADD_FAILURE() << c.Name << ": the search took it";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), *fault) << c.Name;
    }
    const auto bound = QapObjectiveLowerBound(c.Instance);
    ASSERT_FALSE(bound.Ok()) << c.Name;
    EXPECT_EQ(bound.Kind(), TProblemFault::OutOfRange) << c.Name;
    EXPECT_NE(bound.Message().find("too large"), std::string::npos) << bound.Message();
  }
  // Matrices of the wrong size are refused as well.
  TQapInstance ragged = LargeInstance(4, 9, 9, 0, 6);
  ragged.Distances.pop_back();
  ASSERT_TRUE(CheckQapRange(ragged).has_value());
  EXPECT_NE(CheckQapRange(ragged)->find("4 x 4"), std::string::npos);
}

TEST(QapRange, LengthTextIsExact) {
  struct TCase {
    std::int64_t Objective;
    const char* Text;
  };
  for (const TCase& c : {TCase{0, "0"}, TCase{7, "3.5"}, TCase{-7, "-3.5"}, TCase{-1, "-0.5"},
                         TCase{std::numeric_limits<std::int64_t>::max(), "4611686018427387903.5"},
                         TCase{9007199254740993, "4503599627370496.5"}}) {
    EXPECT_EQ(QapLengthText(c.Objective), c.Text) << c.Objective;
  }
}

TEST(QapRange, SolutionTextIsQaplibsForm) {
  EXPECT_EQ(QaplibSolutionText(578, {4, 0, 2, 1, 3}), "5 578\n5 1 3 2 4\n");
  std::vector<int> placement(22);
  for (int i = 0; i < 22; ++i) placement[static_cast<std::size_t>(i)] = 21 - i;
  EXPECT_EQ(QaplibSolutionText(std::numeric_limits<std::int64_t>::max(), placement),
            "22 9223372036854775807\n"
            "22 21 20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3\n2 1\n");
}

}  // namespace
}  // namespace tolvane
