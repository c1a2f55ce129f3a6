#include "bound/dnn_bound.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bound/lower_bound.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

// The relaxation is tight on small problems: after 300 iterations it lies within a few percent
// of the optimum on random ones (where the eigenvalue and quadratic bounds lie far below).
TEST(DnnBoundTest, CloseToTheOptimumOnSmallProblems) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    const TQapInstance instance = testing::RandomQapInstance(7, seed, 100, true, true, true);
    const auto form = MakeQapWorkForm(instance);
    ASSERT_TRUE(form);
    TRunControl run;
    const auto bound = DoublyNonnegativeBound(*form, {}, run, {.MaxIterations = 300});
    ASSERT_TRUE(bound.Bound);
    const std::int64_t least = testing::BruteForceObjective(instance, {});
    EXPECT_GE(static_cast<double>(form->ObjectiveAtLeast(*bound.Bound)),
              0.9 * static_cast<double>(least))
        << "seed " << seed << " optimum " << least;
  }
}

// On nug12 (optimum 578) 200 iterations rise far above the eigenvalue bound (469) and
// Gilmore-Lawler's (493); a stop before the first iteration still returns a valid bound.
TEST(DnnBoundTest, RisesAboveTheOtherBoundsOnNug12) {
  const TQapInstance instance = testing::LoadQaplibInstance("nug12");
  const auto form = MakeQapWorkForm(instance);
  ASSERT_TRUE(form);
  TRunControl run;
  const auto bound = DoublyNonnegativeBound(*form, {}, run, {.MaxIterations = 200});
  ASSERT_TRUE(bound.Bound);
  EXPECT_EQ(bound.Iterations, 200);
  EXPECT_GE(form->ObjectiveAtLeast(*bound.Bound), 550);
  EXPECT_LE(form->ObjectiveAtLeast(*bound.Bound), 578);

  TRunControl stopped;
  stopped.RequestStop();
  const auto early = DoublyNonnegativeBound(*form, {}, stopped);
  ASSERT_TRUE(early.Bound);
  EXPECT_EQ(early.Iterations, 1);
  EXPECT_LE(form->ObjectiveAtLeast(*early.Bound), 578);
}

// The partial projection (the eigenvectors of one side of the shift) and the full one are the
// same map, so the iterates and bounds agree up to rounding; so do the steps on one thread and
// on several (the threads take part from 16 free elements: nug20 with 4 pins).
TEST(DnnBoundTest, PartialAndFullProjectionsAndThreadsAgree) {
  struct TCase {
    const char* Name;
    int Pins;
    int Steps;
  };
  for (const TCase& c : {TCase{"nug12", 0, 60}, TCase{"nug20", 4, 20}}) {
    SCOPED_TRACE(c.Name + std::string(" pins ") + std::to_string(c.Pins));
    const TQapInstance instance = testing::LoadQaplibInstance(c.Name);
    const auto form = MakeQapWorkForm(instance);
    ASSERT_TRUE(form);
    std::vector<int> pinned(static_cast<std::size_t>(instance.Size), -1);
    for (int k = 0; k < c.Pins; ++k) pinned[static_cast<std::size_t>(k)] = k;
    std::vector<std::int64_t> bounds;
    for (const auto& [projection, threads] :
         {std::pair{TDnnProjection::Full, 1}, std::pair{TDnnProjection::Partial, 1},
          std::pair{TDnnProjection::Partial, 3}}) {
      TRunControl run;
      const auto found = DoublyNonnegativeBound(
          *form, pinned, run,
          {.MaxIterations = c.Steps, .Threads = threads, .Projection = projection});
      ASSERT_TRUE(found.Bound);
      EXPECT_EQ(found.Iterations, c.Steps);
      bounds.push_back(form->ObjectiveAtLeast(*found.Bound));
    }
    const auto least = static_cast<std::int64_t>(2 * testing::LoadQaplibOptimalLength(c.Name));
    for (const std::int64_t bound : bounds) {
      EXPECT_NEAR(static_cast<double>(bound), static_cast<double>(bounds.front()),
                  1e-6 * static_cast<double>(least) + 1);
      if (c.Pins == 0) {
        EXPECT_LE(bound, least);
      }
    }
    // Sixty steps rise to within a tenth of the optimum.
    if (c.Pins == 0) {
      EXPECT_GE(static_cast<double>(bounds.front()), 0.9 * static_cast<double>(least));
    }
  }
}

// What it refuses: both matrices asymmetric, and more free elements than it takes (pins bring
// a large problem within reach).
TEST(DnnBoundTest, RefusesWhatItCannotBound) {
  const TQapInstance asymmetric = testing::RandomQapInstance(6, 3, 50, false, false, false);
  EXPECT_EQ(QapLowerBound(asymmetric, TBoundMethod::DoublyNonnegative, {}, 0.1).Kind(),
            TProblemFault::NotApplicable);
  const TQapInstance large =
      testing::RandomQapInstance(kMaxDnnFreeElements + 1, 5, 9, true, true, true);
  const auto refused = QapLowerBound(large, TBoundMethod::DoublyNonnegative, {}, 0.1);
  EXPECT_EQ(refused.Kind(), TProblemFault::OutOfRange);
  EXPECT_NE(refused.Message().find("at most 64 free elements; this problem has 65"),
            std::string::npos)
      << refused.Message();
  // Best leaves it out there and still gives a bound.
  EXPECT_TRUE(QapLowerBound(large, TBoundMethod::Best, {}, 0.1));
  TFixedPairs pins;
  for (int k = 0; k < 60; ++k) pins.push_back({k, k});
  const auto pinned = QapLowerBound(large, TBoundMethod::DoublyNonnegative, pins, 0.01);
  ASSERT_TRUE(pinned) << pinned.Message();
  EXPECT_EQ(pinned->Method, TBoundMethod::DoublyNonnegative);
}

}  // namespace
}  // namespace tolvane
