#include "usecases/root_bound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qap_test_support.h"

namespace tolvane {
namespace {

using testing::BruteForceObjective;
using testing::RandomQapInstance;

// Every method, with and without pins: never above the least objective of the placements that
// keep the pins, and the record names the problem and the pins it was asked for.
TEST(RootBoundTest, NeverAboveTheOptimumOfThePinnedPlacements) {
  const TQapInstance instance = RandomQapInstance(7, 11, 30, true, false, false);
  const TFixedPairs pins = {{0, 3}, {4, 1}};
  std::vector<int> pinned(7, -1);
  pinned[0] = 3;
  pinned[4] = 1;
  const std::int64_t free = BruteForceObjective(instance);
  const std::int64_t kept = BruteForceObjective(instance, pinned);
  for (const TBoundMethod method :
       {TBoundMethod::GilmoreLawler, TBoundMethod::Eigenvalue, TBoundMethod::QuadraticProgramming,
        TBoundMethod::DoublyNonnegative, TBoundMethod::Best}) {
    for (const TFixedPairs& fixed : {TFixedPairs{}, pins}) {
      SCOPED_TRACE(BoundMethodName(method) + std::string(fixed.empty() ? "" : " pinned"));
      const auto bound = RootBound(instance, {method, fixed, 0.05});
      ASSERT_TRUE(bound) << bound.Message();
      EXPECT_EQ(bound->Size, 7);
      EXPECT_EQ(bound->Fixed, fixed);
      EXPECT_LE(bound->Objective, fixed.empty() ? free : kept);
      if (method != TBoundMethod::Best) {
        EXPECT_EQ(bound->Method, method);
      }
    }
  }
}

// The refusals reach the caller with their kind.
TEST(RootBoundTest, RefusesWhatTheBoundRefuses) {
  const TQapInstance asymmetric = RandomQapInstance(6, 3, 20, false, false, false);
  const struct {
    TBoundMethod Method;
    TFixedPairs Fixed;
    TProblemFault Kind;
  } kCases[] = {
      {TBoundMethod::Eigenvalue, {}, TProblemFault::NotApplicable},
      {TBoundMethod::QuadraticProgramming, {}, TProblemFault::NotApplicable},
      {TBoundMethod::GilmoreLawler, {{0, 1}, {2, 1}}, TProblemFault::BadFixedPairs},
      {TBoundMethod::Best, {{6, 0}}, TProblemFault::BadFixedPairs},
  };
  for (const auto& c : kCases) {
    const auto bound = RootBound(asymmetric, {c.Method, c.Fixed, 0.05});
    ASSERT_FALSE(bound) << BoundMethodName(c.Method);
    EXPECT_EQ(bound.Kind(), c.Kind) << bound.Message();
  }
}

}  // namespace
}  // namespace tolvane
