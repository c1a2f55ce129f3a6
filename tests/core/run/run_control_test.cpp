// The run control: its stages share the stop flag and never outlive the run's time limit; the
// progress record's gap; the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "run/run_control.h"

namespace tolvane {
namespace {

TEST(GapPercent, IsMeasuredAgainstTheBound) {
  struct TCase {
    std::int64_t Best;
    std::int64_t Bound;
    std::optional<double> Gap;
  };
  const TCase cases[] = {
      {220, 200, 10.0},       // 10 % above the bound
      {200, 200, 0.0},        // at the bound: optimal
      {199, 200, 0.0},        // below a bound means the bound was met
      {0, 0, 0.0},            // zero length, zero bound
      {5, 0, std::nullopt},   // no finite percentage above a zero bound
      {5, -3, std::nullopt},  // nor above a negative one
      {-4, -3, 0.0},          // negative lengths below their bound
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GapPercent(c.Best, c.Bound), c.Gap) << c.Best << " over " << c.Bound;
  }
  TRunProgress progress;
  EXPECT_EQ(progress.GapPercent(), std::nullopt);  // nothing known yet
  progress.BestObjective = 330;
  EXPECT_EQ(progress.GapPercent(), std::nullopt);
  progress.BoundObjective = 300;
  EXPECT_EQ(progress.GapPercent(), 10.0);
}

TEST(RunControl, StagesShareTheStopFlagAndStayWithinTheRunsLimit) {
  const TRunControl unlimited;
  EXPECT_FALSE(unlimited.HasLimit());
  EXPECT_FALSE(unlimited.ShouldEnd());
  EXPECT_EQ(unlimited.RemainingSeconds(), TRunControl::kNoLimit);

  const TRunControl run(100);
  const TRunControl stage = run.Stage(1000);  // asks for more than the run has
  EXPECT_TRUE(stage.HasLimit());
  EXPECT_LE(stage.RemainingSeconds(), run.RemainingSeconds());
  EXPECT_LE(run.Stage(10).RemainingSeconds(), 10);
  EXPECT_TRUE(unlimited.Stage(5).HasLimit());

  stage.RequestStop();  // Стоп or Ctrl+C during a stage stops the whole run
  EXPECT_TRUE(run.StopRequested());
  EXPECT_TRUE(run.ShouldEnd());

  const TRunControl spent(0);
  EXPECT_TRUE(spent.TimeUp());
  EXPECT_TRUE(spent.ShouldEnd());
  EXPECT_EQ(spent.RemainingSeconds(), 0);
}

TEST(RunControl, PassesProgressOnAtMostEveryInterval) {
  std::vector<TRunProgress> seen;
  TRunControl run(TRunControl::kNoLimit, [&](const TRunProgress& p) { seen.push_back(p); });
  TRunProgress progress;
  progress.Iterations = 7;
  run.Report(progress);  // the first is due at once
  run.Report(progress);  // too soon after it
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Iterations, 7u);
  EXPECT_GE(seen[0].Seconds, 0);
  run.Report(progress, true);  // forced: a final figure
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_FALSE(run.ReportDue());

  TRunControl silent;  // no sink: reports go nowhere
  silent.Report(progress, true);
}

TEST(ThreadCount, IsWithinOneAndTheLimit) {
  EXPECT_GE(UsableCores(), 1);
  EXPECT_EQ(ThreadCount(std::nullopt), std::min(UsableCores(), kMaxThreads));
  EXPECT_EQ(ThreadCount(3), 3);
  EXPECT_EQ(ThreadCount(0), 1);
  EXPECT_EQ(ThreadCount(kMaxThreads + 1), kMaxThreads);
}

}  // namespace
}  // namespace tolvane
