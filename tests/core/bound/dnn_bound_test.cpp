#include "bound/dnn_bound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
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

// The per-entry work of a step is shared among the threads from 23 free elements on (a 5 x 5
// grid here, which splits the face into blocks, and random distances without symmetry); each
// entry and each of the face's products is formed the same way on any thread, so on the blocks
// the iterates are the same to the bit on one, two and three threads. The whole face's
// eigenvectors are split among the threads by ranges, which differ in rounding: there the
// bounds agree closely.
TEST(DnnBoundTest, StepsOnOneThreadAndOnSeveralGiveTheSameIterates) {
  std::mt19937_64 random(11);
  TQapInstance grid;
  grid.Size = 25;
  grid.Connections = testing::RandomQapMatrix(25, random, 20, true, true);
  grid.Distances = testing::GridDistances(5, 5);
  for (const auto& [instance, exact] :
       {std::pair{grid, true},
        std::pair{testing::RandomQapInstance(23, 5, 20, true, true, true), false}}) {
    SCOPED_TRACE(exact ? "5 x 5 grid" : "no symmetry");
    const auto form = MakeQapWorkForm(instance);
    ASSERT_TRUE(form);
    std::vector<TDnnBoundRun> runs;
    for (const int threads : {2, 3, 1}) {
      TRunControl run;
      runs.push_back(DoublyNonnegativeBound(
          *form, {}, run, {.MaxIterations = 6, .Threads = threads, .KeepState = true}));
      ASSERT_TRUE(runs.back().Bound);
      ASSERT_TRUE(runs.back().State);
    }
    EXPECT_EQ(runs[0].Blocks > 1, exact);
    if (exact) {
      for (const TDnnBoundRun& other : runs) {
        EXPECT_EQ(*runs[0].Bound, *other.Bound);
        EXPECT_EQ(runs[0].State->Y, other.State->Y);
        EXPECT_EQ(runs[0].State->Z, other.State->Z);
      }
    }
    for (const TDnnBoundRun& other : runs) {
      EXPECT_NEAR(static_cast<double>(*runs[0].Bound), static_cast<double>(*other.Bound),
                  1e-6 * std::fabs(static_cast<double>(*runs[0].Bound)) + 1);
    }
  }
}

// A run that goes on from an earlier one's state starts where it ended: the state's own bound
// before its first step, then as if the steps had not been split. A state of other pins or of
// another problem is ignored, leaving the run as a cold one.
TEST(DnnBoundTest, WarmStartGoesOnFromTheStateOfTheSameProblem) {
  const TQapInstance instance = testing::LoadQaplibInstance("nug12");
  const auto form = MakeQapWorkForm(instance);
  ASSERT_TRUE(form);
  const auto run = [&](const std::vector<int>& pinned, int steps, const TDnnState* warm,
                       bool stopped = false) {
    TRunControl control;
    if (stopped) control.RequestStop();
    return DoublyNonnegativeBound(*form, pinned, control,
                                  {.MaxIterations = steps, .Warm = warm, .KeepState = true});
  };
  const auto first = run({}, 40, nullptr);
  ASSERT_TRUE(first.Bound && first.State);
  EXPECT_FALSE(first.Warm);
  EXPECT_EQ(first.State->Steps, 40);

  const auto stopped = run({}, 40, first.State.get(), true);
  EXPECT_TRUE(stopped.Warm);
  ASSERT_TRUE(stopped.Bound);
  EXPECT_GE(*stopped.Bound, *first.Bound);  // the state's certificate, then one step more

  const auto second = run({}, 40, first.State.get());
  const auto whole = run({}, 80, nullptr);
  ASSERT_TRUE(second.Bound && second.State && whole.Bound);
  EXPECT_EQ(second.State->Steps, 80);
  EXPECT_GT(*second.Bound, *first.Bound);
  EXPECT_NEAR(static_cast<double>(*second.Bound), static_cast<double>(*whole.Bound),
              1e-6 * static_cast<double>(*whole.Bound) + 1);

  std::vector<int> pinned(12, -1);
  pinned[0] = 3;
  const TQapInstance other = testing::RandomQapInstance(12, 4, 20, true, true, true);
  const auto otherForm = MakeQapWorkForm(other);
  ASSERT_TRUE(otherForm);
  TRunControl otherRun;
  const auto otherState =
      DoublyNonnegativeBound(*otherForm, {}, otherRun, {.MaxIterations = 5, .KeepState = true});
  ASSERT_TRUE(otherState.State);
  for (const TDnnState* foreign : {first.State.get(), otherState.State.get()}) {
    const bool samePins = foreign == otherState.State.get();
    const auto ignored = run(samePins ? std::vector<int>{} : pinned, 10, foreign);
    const auto cold = run(samePins ? std::vector<int>{} : pinned, 10, nullptr);
    EXPECT_FALSE(ignored.Warm);
    EXPECT_EQ(ignored.Bound, cold.Bound);
  }
}

// Nothing in a state is trusted: one that claims the problem's fingerprint but holds another
// problem's multiplier, or noise, still gives a bound no placement beats (only weaker), and
// one with entries that are not finite is ignored; also where the problem's symmetries split
// the step into blocks (nug12), which a foreign multiplier does not respect.
TEST(DnnBoundTest, WrongStateNeverGivesAnUnsoundBound) {
  struct TCase {
    const char* Name;
    TQapInstance Instance;
    std::vector<int> Pinned;
    std::int64_t Least;
  };
  const TQapInstance random = testing::RandomQapInstance(7, 11, 100, true, true, true);
  std::vector<int> pinned(7, -1);
  pinned[2] = 4;
  // Connections of one sign and distances of the other: an antisymmetric Z then moves the
  // polyhedron's least value far from what the face's eigenvalue takes back.
  TQapInstance opposite = testing::RandomQapInstance(6, 5, 100, true, true, false);
  for (std::int64_t& c : opposite.Connections) c = -c;
  const std::vector<TCase> cases = {
      {"random", random, pinned, testing::BruteForceObjective(random, pinned)},
      {"opposite signs", opposite, {}, testing::BruteForceObjective(opposite, {})},
      {"nug12",
       testing::LoadQaplibInstance("nug12"),
       {},
       static_cast<std::int64_t>(2 * testing::LoadQaplibOptimalLength("nug12"))}};
  for (const TCase& c : cases) {
    const int n = c.Instance.Size;
    const auto form = MakeQapWorkForm(c.Instance);
    const auto otherForm =
        MakeQapWorkForm(testing::RandomQapInstance(n, 12, 100, true, true, true));
    ASSERT_TRUE(form && otherForm);
    TRunControl otherRun;
    const auto foreign = DoublyNonnegativeBound(*otherForm, c.Pinned, otherRun,
                                                {.MaxIterations = 200, .KeepState = true});
    ASSERT_TRUE(foreign.State);
    TDnnState borrowed = *foreign.State;
    borrowed.Fingerprint = DnnFingerprint(*form, c.Pinned);
    TDnnState noise = borrowed;
    std::uint64_t x = 88172645463325252ULL;
    for (double& z : noise.Z) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      z = static_cast<double>(x % 2001) - 1000.0;
    }
    TDnnState broken = borrowed;
    broken.Z[5] = std::numeric_limits<double>::quiet_NaN();
    // Z = K above the diagonal and -K below it among the lifted coordinates, its first column
    // minus their row sums over m: each half of the certificate reads a different triangle.
    TDnnState skew = borrowed;
    const std::size_t order = static_cast<std::size_t>(std::sqrt(skew.Z.size()));
    const int m = skew.FreeElements;
    for (std::size_t v = 1; v < order; ++v) {
      double sum = 0;
      for (std::size_t u = 1; u < order; ++u) {
        const double value = u < v ? 1e6 : (u > v ? -1e6 : 0.0);
        skew.Z[v * order + u] = value;  // column-major: row u, column v
        sum += value;
      }
      skew.Z[v * order] = 0;
      skew.Z[v] = -sum / m;
    }
    for (const auto& [name, state] :
         {std::pair{"borrowed", &borrowed}, std::pair{"noise", &noise},
          std::pair{"not finite", &broken}, std::pair{"antisymmetric", &skew}}) {
      SCOPED_TRACE(std::string(c.Name) + " " + name);
      for (const int steps : {1, 100}) {
        TRunControl run;
        const auto found =
            DoublyNonnegativeBound(*form, c.Pinned, run, {.MaxIterations = steps, .Warm = state});
        EXPECT_EQ(found.Warm, state != &broken);
        ASSERT_TRUE(found.Bound);
        EXPECT_LE(form->ObjectiveAtLeast(*found.Bound), c.Least);
      }
    }
  }
}

// A child's start from its parent's state: a few warm steps reach past as many cold ones, and
// never past the child's optimum; a pair that is not free, or a state of another node, gives
// none.
TEST(DnnBoundTest, ChildStartsFromItsParentsDual) {
  const TQapInstance instance = testing::RandomQapInstance(8, 21, 100, true, true, true);
  const auto form = MakeQapWorkForm(instance);
  ASSERT_TRUE(form);
  std::vector<int> pinned(8, -1);
  pinned[6] = 1;
  TRunControl parentRun;
  const auto parent =
      DoublyNonnegativeBound(*form, pinned, parentRun, {.MaxIterations = 200, .KeepState = true});
  ASSERT_TRUE(parent.State);
  EXPECT_FALSE(ChildDnnState(*parent.State, *form, pinned, 6, 3));  // element pinned
  EXPECT_FALSE(ChildDnnState(*parent.State, *form, pinned, 2, 1));  // position taken
  EXPECT_FALSE(ChildDnnState(*parent.State, *form, {}, 2, 3));      // another node's state
  for (const auto& [element, position] : {std::pair{0, 0}, std::pair{3, 5}, std::pair{7, 7}}) {
    SCOPED_TRACE(std::to_string(element) + " on " + std::to_string(position));
    const auto start = ChildDnnState(*parent.State, *form, pinned, element, position);
    ASSERT_TRUE(start);
    std::vector<int> child = pinned;
    child[static_cast<std::size_t>(element)] = position;
    TRunControl warmRun, coldRun;
    const auto warm =
        DoublyNonnegativeBound(*form, child, warmRun, {.MaxIterations = 8, .Warm = &*start});
    const auto cold = DoublyNonnegativeBound(*form, child, coldRun, {.MaxIterations = 8});
    ASSERT_TRUE(warm.Bound && cold.Bound);
    EXPECT_TRUE(warm.Warm);
    EXPECT_GT(*warm.Bound, *cold.Bound);
    const std::int64_t least = testing::BruteForceObjective(instance, child);
    EXPECT_LE(form->ObjectiveAtLeast(*warm.Bound), least);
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
