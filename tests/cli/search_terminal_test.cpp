// The status line of a long search.
#include "search_terminal.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace tolvane::cli {
namespace {

TRunProgress At(double seconds, std::uint64_t iterations, std::int64_t objective,
                std::optional<std::int64_t> bound) {
  TRunProgress progress;
  progress.Seconds = seconds;
  progress.Iterations = iterations;
  progress.BestObjective = objective;
  progress.BoundObjective = bound;
  return progress;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(StatusLine, RewritesOneLineAtMostTenTimesASecond) {
  std::ostringstream err;
  {
    TStatusLine line(err, true, TStatusLimits{10.0, {}});
    // Reports every 20 ms for one second: 50 reports, at most 10 drawn.
    for (int k = 0; k < 50; ++k)
      line.Update(At(0.02 * k, 1000u * static_cast<unsigned>(k), 501 - k, 400));
    const std::string shown = err.str();
    EXPECT_GE(Count(shown, "\r"), 9u);
    EXPECT_LE(Count(shown, "\r"), 11u);
    EXPECT_EQ(Count(shown, "\n"), 0u);  // never a new line
    line.Update(At(5.0, 99999, 453, 400));
    // The last one drawn: time of the limit, iterations, best L (exact), bound, gap.
    const std::string last = err.str().substr(err.str().rfind('\r') + 1);
    EXPECT_NE(last.find("of 10.0 s"), std::string::npos) << last;
    EXPECT_NE(last.find("iterations"), std::string::npos) << last;
    EXPECT_NE(last.find("best L 226.5"), std::string::npos) << last;
    EXPECT_NE(last.find("bound 200"), std::string::npos) << last;
    EXPECT_NE(last.find("gap 13.25 %"), std::string::npos) << last;
    EXPECT_NE(last.find("\x1b[K"), std::string::npos);  // erases what a longer line left
  }
  // Gone, the line is cleared so that what follows starts clean.
  EXPECT_EQ(err.str().substr(err.str().size() - 4), "\r\x1b[K");
}

TEST(StatusLine, ShowsTheIterationBudgetAndNothingWhenDisabled) {
  const TStatusLimits budget{{}, 5000};
  std::ostringstream shown;
  {
    TStatusLine line(shown, true, budget);
    line.Update(At(0.5, 1200, 77, std::nullopt));
  }
  EXPECT_NE(shown.str().find("1200 of 5000 iterations"), std::string::npos) << shown.str();
  EXPECT_EQ(shown.str().find("bound"), std::string::npos);

  std::ostringstream quiet;
  {
    TStatusLine line(quiet, false, budget);
    for (int k = 0; k < 20; ++k) line.Update(At(0.2 * k, 100u * static_cast<unsigned>(k), 50, 10));
  }
  EXPECT_EQ(quiet.str(), "");
}

// The proof's line: its nodes beside the search's iterations, the bound and the gap exact.
TEST(StatusLine, ShowsTheProofsNodesAndExactLengths) {
  TRunProgress progress = At(2.0, 60000, 22981968546320045, 22981968546320001);
  progress.Stage = TRunStage::Proof;
  progress.Nodes = 1234;
  const std::string text = StatusText(progress, TStatusLimits{});
  EXPECT_NE(text.find("60000 iterations, 1234 nodes"), std::string::npos) << text;
  EXPECT_NE(text.find("best L 11490984273160022.5"), std::string::npos) << text;
  EXPECT_NE(text.find("bound 11490984273160000.5"), std::string::npos) << text;
  EXPECT_NE(text.find("gap 0.00 %"), std::string::npos) << text;
  EXPECT_EQ(text.find("left"), std::string::npos) << text;  // no estimate yet
  progress.RemainingSeconds = 5400;
  EXPECT_NE(StatusText(progress, TStatusLimits{}).find(", about 1.5 h left (Ctrl-C stops)"),
            std::string::npos);
}

// The time left in the unit it fills, so that an hour and a week read apart.
TEST(StatusLine, TimeLeftInItsUnit) {
  const std::pair<double, const char*> cases[] = {
      {0.4, "about 0.4 s"},          {42, "about 42 s"},
      {90, "about 1.5 min"},         {3600, "about 1.0 h"},
      {7 * 86400, "about 7.0 days"}, {20 * 86400, "about 20 days"},
      {3.2e8, "about 10 years"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(RemainingText(seconds), text) << seconds;
}

}  // namespace
}  // namespace tolvane::cli
