#include "bound/lower_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "problem/qap_work_form.h"

#include "qap_test_support.h"

namespace tolvane {
namespace {

using testing::BruteForceLength;
using testing::LoadQaplibInstance;
using testing::RandomQapMatrix;

// The least objective (twice L) over all placements, for small problems.
std::int64_t BruteForceObjective(const TQapInstance& instance) {
  return std::llround(2 * BruteForceLength(instance));
}

// The bound of an instance the range rule takes.
std::int64_t LowerBound(const TQapInstance& instance) {
  const auto bound = QapObjectiveLowerBound(instance);
  if (!bound) {
    ADD_FAILURE() << "refused: " << bound.Message();
    return 0;
  }
  return *bound;
}

struct TBoundCase {
  const char* Name;
  bool SymmetricC;
  bool SymmetricD;
  bool Diagonals;
  std::int64_t MaxEntry;
};

class LowerBoundOnRandomProblems : public ::testing::TestWithParam<TBoundCase> {};

TEST_P(LowerBoundOnRandomProblems, NeverExceedsTheOptimum) {
  const TBoundCase& c = GetParam();
  std::mt19937_64 random(5);
  for (int n = 3; n <= 7; ++n) {
    for (int round = 0; round < 4; ++round) {
      TQapInstance instance;
      instance.Size = n;
      instance.Connections = RandomQapMatrix(n, random, c.MaxEntry, c.SymmetricC, c.Diagonals);
      instance.Distances = RandomQapMatrix(n, random, c.MaxEntry, c.SymmetricD, c.Diagonals);
      const std::int64_t optimum = BruteForceObjective(instance);
      const std::int64_t bound = LowerBound(instance);
      EXPECT_LE(bound, optimum) << "n " << n << " round " << round;
      // The work form's Gilmore-Lawler bound, in its units (Scale times the objective), is one
      // of those the bound takes the largest of.
      const auto form = MakeQapWorkForm(instance);
      ASSERT_TRUE(form.Ok()) << form.Message();
      EXPECT_LE(GilmoreLawlerBound(*form), bound * form->Scale);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LowerBoundOnRandomProblems,
    ::testing::Values(TBoundCase{"Symmetric", true, true, false, 20},
                      TBoundCase{"ConnectionsAsymmetric", false, true, false, 20},
                      TBoundCase{"DistancesAsymmetric", true, false, true, 20},
                      TBoundCase{"BothAsymmetricWithDiagonals", false, false, true, 20},
                      TBoundCase{"FullRange", false, true, true, 65535}),
    [](const auto& test) { return std::string(test.param.Name); });

// Problems where the Gilmore-Lawler bound is exact.
TEST(LowerBound, EqualsTheOptimumWhereItIsTight) {
  std::mt19937_64 random(3);
  const int n = 6;
  // Every position equally far from every other: all placements have the same length.
  TQapInstance uniform;
  uniform.Size = n;
  uniform.Connections = RandomQapMatrix(n, random, 50, false, false);
  uniform.Distances.assign(static_cast<std::size_t>(n * n), 7);
  for (int k = 0; k < n; ++k) uniform.Distances[static_cast<std::size_t>(k * n + k)] = 0;
  // Only diagonal entries: a linear assignment problem, which the bound solves exactly.
  TQapInstance linear;
  linear.Size = n;
  linear.Connections.assign(static_cast<std::size_t>(n * n), 0);
  linear.Distances.assign(static_cast<std::size_t>(n * n), 0);
  for (int k = 0; k < n; ++k) {
    linear.Connections[static_cast<std::size_t>(k * n + k)] =
        static_cast<std::int64_t>(random() % 90);
    linear.Distances[static_cast<std::size_t>(k * n + k)] =
        static_cast<std::int64_t>(random() % 90);
  }
  for (const TQapInstance* instance : {&uniform, &linear}) {
    EXPECT_EQ(LowerBound(*instance), BruteForceObjective(*instance));
  }
}

// On committed QAPLIB problems: the Gilmore-Lawler bounds QAPLIB lists (0 where not checked),
// and never above the known optima.
TEST(LowerBound, MatchesPublishedBoundsAndStaysBelowKnownOptima) {
  struct TKnown {
    const char* Name;
    std::int64_t GilmoreLawler;
    std::int64_t Optimum;
  };
  for (const TKnown& known : {TKnown{"nug12", 493, 578}, TKnown{"had12", 1536, 1652},
                              TKnown{"chr12a", 0, 9552}, TKnown{"tai12b", 0, 39464925}}) {
    const TQapInstance instance = LoadQaplibInstance(known.Name);
    if (known.GilmoreLawler > 0) {
      // Both matrices symmetric: the work form is the instance itself.
      const auto form = MakeQapWorkForm(instance);
      ASSERT_TRUE(form.Ok()) << form.Message();
      ASSERT_EQ(form->Scale, 1) << known.Name;
      EXPECT_EQ(GilmoreLawlerBound(*form), known.GilmoreLawler) << known.Name;
    }
    EXPECT_LE(LowerBound(instance), known.Optimum) << known.Name;
    EXPECT_GT(LowerBound(instance), 0) << known.Name;
  }
}

// A problem outside the range rule is refused with MakeQapWorkForm's fault and message.
TEST(LowerBound, RefusesWhatTheWorkFormRefuses) {
  std::mt19937_64 random(7);
  TQapInstance large;
  large.Size = 5;
  large.Connections = RandomQapMatrix(5, random, std::int64_t{1} << 40, false, false);
  large.Distances = RandomQapMatrix(5, random, std::int64_t{1} << 30, true, false);
  TQapInstance ragged = large;
  ragged.Distances.pop_back();
  for (const TQapInstance* instance : {&large, &ragged}) {
    const auto form = MakeQapWorkForm(*instance);
    ASSERT_FALSE(form.Ok());
    const auto bound = QapObjectiveLowerBound(*instance);
    ASSERT_FALSE(bound.Ok());
    EXPECT_EQ(bound.Kind(), TProblemFault::OutOfRange);
    EXPECT_EQ(bound.Message(), form.Message());
  }
}

// Every line of the registry is found by its name and its method, and no two share a name.
TEST(BoundRegistry, EveryNameLeadsBackToItsMethod) {
  std::vector<std::string> names;
  for (const TBoundMethodInfo& info : BoundMethods()) {
    EXPECT_EQ(BoundMethodNamed(info.Name), info.Method) << info.Name;
    EXPECT_STREQ(BoundMethodName(info.Method), info.Name);
    EXPECT_EQ(&BoundMethodInfo(info.Method), &info) << info.Name;
    EXPECT_EQ(BoundMethodInfoNamed(info.Name), &info) << info.Name;
    names.emplace_back(info.Name);
  }
  names.emplace_back("best");
  EXPECT_EQ(BoundMethodNames(), names);
  EXPECT_EQ(BoundMethodNamed("best"), TBoundMethod::Best);
  EXPECT_EQ(BoundMethodInfoNamed("best"), nullptr);
  EXPECT_EQ(BoundMethodNamed("GLB"), std::nullopt);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// Each method asked for by name: its own bound where it applies, never above the optimum; a
// refusal naming it where it does not. Best without seconds: the highest of the quick ones, a
// tie named by the registry's order.
TEST(BoundRegistry, EachMethodBoundsOrRefusesAndBestTakesTheHighest) {
  std::mt19937_64 random(17);
  for (const bool symmetric : {true, false}) {
    TQapInstance instance;
    instance.Size = 7;
    instance.Connections = RandomQapMatrix(7, random, 20, symmetric, false);
    instance.Distances = RandomQapMatrix(7, random, 20, false, true);
    const std::int64_t optimum = BruteForceObjective(instance);
    std::optional<TLowerBound> highest;
    for (const TBoundMethodInfo& info : BoundMethods()) {
      SCOPED_TRACE(std::string(info.Name) + (symmetric ? " symmetric" : " asymmetric"));
      const auto bound = QapLowerBound(instance, info.Method, {}, 0.05);
      if (info.NeedsSymmetric && !symmetric) {
        ASSERT_FALSE(bound);
        EXPECT_EQ(bound.Kind(), TProblemFault::NotApplicable);
        EXPECT_NE(bound.Message().find(info.FullName), std::string::npos) << bound.Message();
        continue;
      }
      ASSERT_TRUE(bound) << bound.Message();
      EXPECT_EQ(bound->Method, info.Method);
      EXPECT_LE(bound->Objective, optimum);
      if (!info.Rises && (!highest || bound->Objective > highest->Objective)) highest = *bound;
    }
    const auto best = QapLowerBound(instance, TBoundMethod::Best);
    ASSERT_TRUE(best) << best.Message();
    EXPECT_EQ(best->Objective, highest->Objective);
    EXPECT_EQ(best->Method, highest->Method);
  }
}

}  // namespace
}  // namespace tolvane
