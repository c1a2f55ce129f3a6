// Exact lengths at the largest sizes and entries the core takes, and refusal beyond them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bound/lower_bound.h"
#include "problem/qap_instance.h"
#include "problem/qap_work_form.h"
#include "qap_test_support.h"
#include "search/qap_search.h"

namespace tolvane {
namespace {

using testing::LargeQapInstance;
using testing::LengthText128;
using testing::Objective128;
using testing::TInt128;

constexpr std::int64_t kTop = 2147483647;  // 2^31 - 1, the largest entry of a problem file

TEST(QapRange, LengthsAtN256WithEntriesNearTheTopAreExact) {
  // C up to 2047 and D near 2^31 - 1: objectives about 2^57, far past what a double holds
  // exactly, yet inside what the core takes (the range rule leaves room for the proof's dual
  // values too, which grow with n).
  const int n = 256;
  const TQapInstance instance = LargeQapInstance(n, 2047, kTop, 4096, 11);
  ASSERT_TRUE(CheckQapRange(instance).Ok()) << CheckQapRange(instance).Message();
  const std::vector<int> start = testing::IdentityPlacement(n);
  ASSERT_GT(Objective128(instance, start), TInt128{1} << 56);

  EXPECT_EQ(static_cast<TInt128>(QapObjective(instance, start)), Objective128(instance, start));
  for (const int threads : {1, 2}) {
    TQapSearchOptions options;
    options.Iterations = 60;
    options.Threads = threads;
    TRunControl run;
    const TQapSearchResult result = *ImproveQapPlacement(instance, start, options, run);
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
      {"n 256, all entries near the top", LargeQapInstance(256, kTop, kTop, 1000, 3)},
      {"n 3, all entries at the top", LargeQapInstance(3, 0, kTop, 0, 4)},
      {"n 40, C up to 2^20", LargeQapInstance(40, 1 << 20, kTop, 10, 5)},
  };
  for (TCase c : cases) {
    if (c.Instance.Size == 3) {
      for (std::int64_t& value : c.Instance.Connections) value = kTop;
    }
    const auto range = CheckQapRange(c.Instance);
    ASSERT_FALSE(range.Ok()) << c.Name;
    EXPECT_NE(range.Message().find("too large"), std::string::npos) << range.Message();
    // The search and the bound refuse it alike, with the same message.
    const std::vector<int> start = testing::IdentityPlacement(c.Instance.Size);
    TRunControl run;
    const TQapSearchRun searched = ImproveQapPlacement(c.Instance, start, TQapSearchOptions{}, run);
    ASSERT_FALSE(searched.Ok()) << c.Name << ": the search took it";
    EXPECT_EQ(searched.Message(), range.Message()) << c.Name;
    const auto bound = QapObjectiveLowerBound(c.Instance);
    ASSERT_FALSE(bound.Ok()) << c.Name << ": the bound took it";
    EXPECT_EQ(bound.Message(), range.Message()) << c.Name;
    EXPECT_EQ(bound.Kind(), TProblemFault::OutOfRange) << c.Name;
  }
  // Matrices of the wrong size are refused as well.
  TQapInstance ragged = LargeQapInstance(4, 9, 9, 0, 6);
  ragged.Distances.pop_back();
  ASSERT_FALSE(CheckQapRange(ragged).Ok());
  EXPECT_NE(CheckQapRange(ragged).Message().find("4 x 4"), std::string::npos);
}

// The rule's sums read A's rows and columns alike, signs aside, and the work form tells a
// matrix symmetric or not wherever the two mirrored entries lie, across its tiles of 64.
TEST(QapRange, SumsAndSymmetryReachEveryRowAndColumn) {
  constexpr int n = 130;
  const auto cells = static_cast<std::size_t>(n * n);
  const auto at = [](int i, int j) { return static_cast<std::size_t>(i * n + j); };
  struct TCase {
    const char* Name;
    int Row, Column;  // where A holds its one column of -v (Column) or its one row (Row)
  };
  const std::int64_t v = 1000;
  for (const TCase& c : {TCase{"column", -1, 129}, TCase{"row", 129, -1}}) {
    SCOPED_TRACE(c.Name);
    TQapInstance instance;
    instance.Size = n;
    instance.Connections.assign(cells, 0);
    instance.Distances.assign(cells, 1);
    for (int k = 0; k < n; ++k) {
      instance.Connections[c.Column >= 0 ? at(k, c.Column) : at(c.Row, k)] = -v;
    }
    // Sum n v, largest line n v, largest entry v, largest |D| 1.
    const long double nv = static_cast<long double>(n) * static_cast<long double>(v);
    const long double reach = 2 * (2 * nv + 8 * nv + 16 * v + 8 * (n + 1.0L) * nv);
    const auto range = CheckQapRange(instance);
    ASSERT_TRUE(range) << range.Message();
    EXPECT_EQ(range->Reach, reach);
  }

  TQapInstance instance = LargeQapInstance(n, 9, 9, 0, 12);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) {
      instance.Connections[at(i, j)] = instance.Connections[at(j, i)];
      instance.Distances[at(i, j)] = instance.Distances[at(j, i)];
    }
  }
  EXPECT_TRUE(MakeQapWorkForm(instance)->Symmetric);
  EXPECT_EQ(MakeQapWorkForm(instance)->Scale, 1);
  // One pair apart in the last tiles: A is not symmetric, B is; A becomes A + A^T.
  instance.Connections[at(3, 129)] += 1;
  const TQapWorkForm form = *MakeQapWorkForm(instance);
  EXPECT_EQ(form.Scale, 2);
  EXPECT_EQ(form.A[at(3, 129)], form.A[at(129, 3)]);
  EXPECT_EQ(form.A[at(3, 129)], 2 * instance.Connections[at(129, 3)] + 1);
  EXPECT_EQ(form.A[at(100, 70)], 2 * instance.Connections[at(100, 70)]);
}

// Objectives into form units and back: clamped at the 64-bit edges, bounds rounded up to the
// next whole objective (a bound of 7 in a form of Scale 2 allows no objective below 4).
TEST(QapRange, WorkFormUnitsAreClampedAndRoundedUp) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  TQapWorkForm doubled;
  doubled.Scale = 2;
  struct TCase {
    std::optional<std::int64_t> Objective;
    std::int64_t Form;
  };
  for (const TCase& c : {TCase{std::nullopt, kLeast}, TCase{21, 42}, TCase{-21, -42},
                         TCase{kMost / 2 + 1, kMost}, TCase{kLeast / 2 - 1, kLeast}}) {
    EXPECT_EQ(doubled.FormValue(c.Objective), c.Form);
  }
  EXPECT_EQ(doubled.ObjectiveAtLeast(42), 21);
  EXPECT_EQ(doubled.ObjectiveAtLeast(7), 4);
  EXPECT_EQ(doubled.ObjectiveAtLeast(-7), -3);
  EXPECT_EQ(TQapWorkForm{}.ObjectiveAtLeast(-7), -7);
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
