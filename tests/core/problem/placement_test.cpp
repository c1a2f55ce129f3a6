#include "problem/placement.h"

#include <gtest/gtest.h>

#include <limits>

#include <stdexcept>
#include <utility>
#include <vector>

#include "test_problems.h"

namespace tolvane {
namespace {

using testing::MakeProblem;
using testing::RandomProblem;
using testing::RowsOf;
using testing::TRows;
using TPairs = std::vector<std::pair<int, int>>;

TPairs PairsOf(const TProblem& problem) {
  TPairs pairs;
  for (int k = 1; k <= problem.ElementCount(); ++k) {
    pairs.emplace_back(problem.MatrixC[k].Id, problem.MatrixD[k].Id);
  }
  return pairs;
}

// Pairs (k, k) for k = 1 .. n: the placement the matrices describe as they stand.
TPairs IdentityPairs(int n) {
  TPairs pairs;
  for (int k = 1; k <= n; ++k) pairs.emplace_back(k, k);
  return pairs;
}

// Length of placing element pairs[k].first on position pairs[k].second, from the original
// matrices: the oracle for L final, independent of how the core permutes its rows.
double PlacementLength(const TProblem& original, const TPairs& pairs) {
  long double sum = 0;
  for (const auto& [e1, p1] : pairs) {
    for (const auto& [e2, p2] : pairs) {
      sum += static_cast<long double>(original.MatrixC[e1].Values[static_cast<std::size_t>(e2)]) *
             original.MatrixD[p1].Values[static_cast<std::size_t>(p2)];
    }
  }
  return static_cast<double>(sum / 2);
}

struct TPlacementCase {
  const char* Name;
  TRows C, D;
  double LInitial;
  TPairs Pairs;
  double LFinal;
};

void PrintTo(const TPlacementCase& c, std::ostream* os) { *os << c.Name; }

class PlacementExamples : public ::testing::TestWithParam<TPlacementCase> {};

TEST_P(PlacementExamples, LengthsAndPairs) {
  const TPlacementCase& c = GetParam();
  TProblem problem = MakeProblem(c.C, c.D);
  const TProblem original = problem;
  const TPlacementLengths lengths = RunPlacement(problem);
  EXPECT_EQ(lengths.LInitial, c.LInitial);
  EXPECT_EQ(PairsOf(problem), c.Pairs);
  EXPECT_EQ(lengths.LFinal, c.LFinal);
  EXPECT_EQ(lengths.LFinal, PlacementLength(original, c.Pairs));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PlacementExamples,
    ::testing::Values(TPlacementCase{"Sums431And536",
                                     {{0, 3, 1}, {3, 0, 0}, {1, 0, 0}},
                                     {{0, 1, 4}, {1, 0, 2}, {4, 2, 0}},
                                     7,
                                     {{3, 3}, {2, 1}, {1, 2}},
                                     5},
                      // Every placement of a triangle has the same length: L final must not change.
                      TPlacementCase{"Triangle",
                                     {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}},
                                     {{0, 1, 2}, {1, 0, 3}, {2, 3, 0}},
                                     6,
                                     {{1, 3}, {2, 2}, {3, 1}},
                                     6},
                      // Equal sums keep their order in both directions.
                      TPlacementCase{"AllSumsEqual",
                                     {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}},
                                     {{0, 5, 5}, {5, 0, 5}, {5, 5, 0}},
                                     15,
                                     {{1, 1}, {2, 2}, {3, 3}},
                                     15},
                      TPlacementCase{"HalfLength",
                                     {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
                                     {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
                                     0.5,
                                     {{2, 1}, {3, 2}, {1, 3}},
                                     0},
                      TPlacementCase{"StartUpZeros",
                                     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                                     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                                     0,
                                     {{1, 1}, {2, 2}, {3, 3}, {4, 4}},
                                     0}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(RunPlacement, PermutesRowsAndColumnsTogether) {
  TProblem problem =
      MakeProblem({{0, 3, 1}, {3, 0, 0}, {1, 0, 0}}, {{0, 1, 4}, {1, 0, 2}, {4, 2, 0}});
  RunPlacement(problem);
  EXPECT_EQ(RowsOf(problem.MatrixC, 3), (TRows{{0, 0, 1}, {0, 0, 3}, {1, 3, 0}}));
  EXPECT_EQ(RowsOf(problem.MatrixD, 3), (TRows{{0, 4, 2}, {4, 0, 1}, {2, 1, 0}}));
}

TEST(RunPlacement, SecondRunFindsOrderingInPlace) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    TProblem problem = RandomProblem(3 + static_cast<int>(seed) % 48, seed, 9);
    const TPlacementLengths first = RunPlacement(problem);
    const TPlacementLengths second = RunPlacement(problem);
    EXPECT_EQ(second.LInitial, first.LFinal) << "seed " << seed;
    EXPECT_EQ(second.LFinal, first.LFinal) << "seed " << seed;
    for (int k = 1; k <= problem.ElementCount(); ++k) {
      ASSERT_EQ(problem.MatrixC[k].Id, k) << "seed " << seed;
      ASSERT_EQ(problem.MatrixD[k].Id, k) << "seed " << seed;
    }
  }
}

TEST(RunPlacement, FinalLengthIsTrueLengthOfPairs) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    TProblem problem = RandomProblem(3 + static_cast<int>(seed) % 48, seed);
    const TProblem original = problem;
    const TPlacementLengths lengths = RunPlacement(problem);
    EXPECT_EQ(lengths.LFinal, PlacementLength(original, PairsOf(problem))) << "seed " << seed;
  }
}

TEST(RunPlacement, RowSumsAbove16BitsOrderCorrectly) {
  // Row 1 sums to 131070, which a 16-bit sum would wrap to 65534 and put before row 2 (65535).
  TProblem problem =
      MakeProblem({{65535, 65535, 0}, {0, 0, 65535}, {0, 0, 1}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  RunPlacement(problem);
  EXPECT_EQ(problem.MatrixC[1].Id, 3);
  EXPECT_EQ(problem.MatrixC[2].Id, 2);
  EXPECT_EQ(problem.MatrixC[3].Id, 1);
  EXPECT_EQ(problem.MatrixC[3].RowSum, 131070u);
}

TEST(RunPlacement, LargestEntriesAtFiftyElementsAreExact) {
  TProblem problem = MakeProblem(TRows(50, std::vector<std::uint16_t>(50, 65535)),
                                 TRows(50, std::vector<std::uint16_t>(50, 65535)));
  const TPlacementLengths lengths = RunPlacement(problem);
  // 0.5 * 2500 * 65535^2, far above what a signed 32-bit sum of products could hold.
  EXPECT_EQ(lengths.LInitial, 5368545281250.0);
  EXPECT_EQ(lengths.LFinal, 5368545281250.0);
}

TEST(RunPlacement, TouchesOnlyTheFirstNRowsAndColumns) {
  TProblem problem = RandomProblem(3, 7);
  const TProblem original = problem;
  RunPlacement(problem);
  for (int k = 1; k <= 3; ++k) {
    const int id = problem.MatrixC[k].Id;
    // Entries beyond column n travel with their row and keep their place in it.
    for (std::size_t j = 4; j <= MaxElements; ++j) {
      ASSERT_EQ(problem.MatrixC[k].Values[j], original.MatrixC[id].Values[j]);
    }
  }
  for (int row = 4; row <= MaxElements; ++row) {
    ASSERT_EQ(problem.MatrixC[row].Values, original.MatrixC[row].Values);
    ASSERT_EQ(problem.MatrixD[row].Values, original.MatrixD[row].Values);
  }
}

// The apply step on its own: a placement from the search (elements in their order) or any
// order of the pairs gives the grids of that placement, its true length, and a problem on
// which the identity placement is the applied one.
TEST(ApplyPlacement, DescribesThePlacementInAnyPairOrder) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const int n = 3 + static_cast<int>(seed) % 48;
    const TProblem original = RandomProblem(n, seed);
    std::vector<int> placement(static_cast<std::size_t>(n));
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      placement[static_cast<std::size_t>(k)] = (k * 7 + static_cast<int>(seed)) % n;
      order[static_cast<std::size_t>(k)] = n - 1 - k;
    }
    if (n % 7 == 0) continue;  // k * 7 mod n is an ordering only when 7 does not divide n
    for (const bool byElements : {true, false}) {
      TProblem problem = original;
      const TPlacementLengths lengths = byElements ? ApplyPlacement(problem, placement)
                                                   : ApplyPlacement(problem, placement, order);
      TPairs expected;
      for (int k = 0; k < n; ++k) {
        const int e = byElements ? k : order[static_cast<std::size_t>(k)];
        expected.emplace_back(e + 1, placement[static_cast<std::size_t>(e)] + 1);
      }
      ASSERT_EQ(PairsOf(problem), expected) << "seed " << seed;
      EXPECT_EQ(lengths.LInitial, PlacementLength(original, IdentityPairs(n)));
      EXPECT_EQ(lengths.LFinal, PlacementLength(original, expected)) << "seed " << seed;
      // Entry (k, l) of the new C is the old entry of the elements of rows k and l.
      for (int k = 1; k <= n; ++k) {
        for (int l = 1; l <= n; ++l) {
          ASSERT_EQ(problem.MatrixC[k].Values[static_cast<std::size_t>(l)],
                    original.MatrixC[expected[static_cast<std::size_t>(k - 1)].first]
                        .Values[static_cast<std::size_t>(
                            expected[static_cast<std::size_t>(l - 1)].first)]);
          ASSERT_EQ(problem.MatrixD[k].Values[static_cast<std::size_t>(l)],
                    original.MatrixD[expected[static_cast<std::size_t>(k - 1)].second]
                        .Values[static_cast<std::size_t>(
                            expected[static_cast<std::size_t>(l - 1)].second)]);
        }
      }
      // Applied again as the identity, nothing moves.
      const TProblem applied = problem;
      std::vector<int> identity(static_cast<std::size_t>(n));
      for (int k = 0; k < n; ++k) identity[static_cast<std::size_t>(k)] = k;
      const TPlacementLengths again = ApplyPlacement(problem, identity);
      EXPECT_EQ(again.LInitial, lengths.LFinal);
      EXPECT_EQ(again.LFinal, lengths.LFinal);
      EXPECT_EQ(RowsOf(problem.MatrixC, n), RowsOf(applied.MatrixC, n));
      EXPECT_EQ(RowsOf(problem.MatrixD, n), RowsOf(applied.MatrixD, n));
    }
  }
}

TEST(ApplyPlacement, RefusesWhatIsNoOrdering) {
  const std::vector<std::vector<int>> bad = {{0, 1}, {0, 1, 1}, {0, 1, 3}, {-1, 0, 1}, {}};
  for (const auto& placement : bad) {
    TProblem problem = RandomProblem(3, 1);
    const TProblem before = problem;
    EXPECT_THROW(ApplyPlacement(problem, placement), std::invalid_argument);
    EXPECT_THROW(ApplyPlacement(problem, {0, 1, 2}, placement), std::invalid_argument);
    EXPECT_TRUE(testing::SameProblem(problem, before));
  }
}

TEST(SortRows, IsStableInBothDirections) {
  TWorkMatrix matrix;
  const std::uint32_t sums[] = {5, 1, 5, 3, 1, 5};
  for (int k = 1; k <= 6; ++k) {
    matrix[k].RowSum = sums[k - 1];
    matrix[k].Id = static_cast<std::uint16_t>(k);
  }
  auto ids = [&] {
    std::vector<int> result;
    for (int k = 1; k <= 6; ++k) result.push_back(matrix[k].Id);
    return result;
  };
  const TWorkMatrix unsorted = matrix;
  SortRows(matrix, 6, TSortDirection::Ascending);
  EXPECT_EQ(ids(), (std::vector<int>{2, 5, 4, 1, 3, 6}));
  matrix = unsorted;
  SortRows(matrix, 6, TSortDirection::Descending);
  EXPECT_EQ(ids(), (std::vector<int>{1, 3, 6, 4, 2, 5}));
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// The rule on an instance gives the same pairs and lengths as on the window's problem, ties
// included (few distinct entries make equal row sums).
TEST(OrderPlacement, AgreesWithRunPlacement) {
  for (const auto& [n, maxEntry] : {std::pair{3, 65535}, {12, 2}, {50, 65535}, {50, 1}}) {
    TProblem problem = testing::RandomProblem(n, static_cast<unsigned>(n + maxEntry),
                                              static_cast<std::uint16_t>(maxEntry));
    const TOrderedPlacement ordered = OrderPlacement(QapInstanceFromProblem(problem));
    const TPlacementLengths lengths = RunPlacement(problem);
    EXPECT_EQ(ordered.Lengths.LInitial, lengths.LInitial);
    EXPECT_EQ(ordered.Lengths.LFinal, lengths.LFinal);
    ASSERT_EQ(ordered.Pairs.size(), static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(ordered.Pairs[static_cast<std::size_t>(k - 1)],
                std::make_pair(problem.MatrixC[k].Id - 1, problem.MatrixD[k].Id - 1));
    }
  }
}

// OrderedStart is the rule's placement, also where row sums pass 64 bits (before the range
// rule has refused such a problem, the start is already made from it).
TEST(OrderedStart, IsTheRulesPlacementWhereRowSumsPassSixtyFourBits) {
  TProblem problem = testing::RandomProblem(30, 7, 65535);
  const TQapInstance instance = QapInstanceFromProblem(problem);
  EXPECT_EQ(OrderedStart(instance), OrderPlacement(instance).Placement);

  // Rows of C: 0 sums to 3 * (2^63 - 1), 1 to 2^63 - 1, 2 to 0; ascending: 2, 1, 0. D's rows
  // sum to 0, 1 and 2; descending: 2, 1, 0. So element 2 goes to position 2, 1 to 1, 0 to 0.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  TQapInstance huge;
  huge.Size = 3;
  huge.Connections = {kMax, kMax, kMax, 0, kMax, 0, 0, 0, 0};
  huge.Distances = {0, 0, 0, 0, 0, 1, 1, 1, 0};
  EXPECT_EQ(OrderedStart(huge), (std::vector<int>{0, 1, 2}));
  const std::vector<std::pair<int, int>> pairs{{2, 2}, {1, 1}, {0, 0}};
  EXPECT_EQ(OrderedPairs(huge), pairs);
}

}  // namespace
}  // namespace tolvane
