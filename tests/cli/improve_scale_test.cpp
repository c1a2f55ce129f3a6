// improve at the largest sizes and entries, with threads, several files and a solution file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli_json.h"
#include "cli_run.h"
#include "problem/qap_instance.h"
#include "qap_test_support.h"
#include "test_problems.h"

namespace tolvane::cli {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

constexpr std::int64_t kTop = 2147483647;  // 2^31 - 1

// The QAPLIB text of an instance: n, then C and D row by row.
std::string QaplibText(const TQapInstance& instance) {
  const auto n = static_cast<std::size_t>(instance.Size);
  std::ostringstream text;
  text << n << "\n";
  for (const auto* m : {&instance.Connections, &instance.Distances}) {
    for (std::size_t k = 0; k < m->size(); ++k) text << (*m)[k] << ((k + 1) % n == 0 ? "\n" : " ");
  }
  return text.str();
}

TEST(ImproveAtScale, PrintsExactLengthsAtN256WithEntriesNearTheTop) {
  TTempDir dir;
  const int n = 256;
  // C up to 2047 and D near 2^31 - 1: about as large as the range rule takes at n = 256.
  const TQapInstance instance = testing::LargeQapInstance(n, 2047, kTop, 4096, 17);
  WriteBytes(dir / "big.txt", QaplibText(instance));
  const TRun run = RunTool(
      {"improve", (dir / "big.txt").string(), "--iterations", "40", "--threads", "2", "--json"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TJsonLine json(run.Out);
  const std::vector<int> p = json.Placement(n);
  ASSERT_TRUE(IsPlacement(instance, p));
  const testing::TInt128 objective = testing::Objective128(instance, p);
  ASSERT_GT(objective, testing::TInt128{1} << 56);  // far beyond what a double holds exactly
  EXPECT_EQ(json.Text("l_final"), testing::LengthText128(objective));
}

TEST(ImproveAtScale, RefusesAProblemWhoseSumsCouldOverflow) {
  TTempDir dir;
  WriteBytes(dir / "huge.txt", QaplibText(testing::LargeQapInstance(64, kTop, kTop, 1000, 17)));
  // One range rule: every method refuses it alike.
  for (const char* verb : {"improve", "bound", "solve"}) {
    const TRun run = RunTool({verb, (dir / "huge.txt").string()});
    EXPECT_EQ(run.Status, 1) << verb;
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find((dir / "huge.txt").string() + ": the numbers are too large"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  }
}

TEST(ImproveAtScale, ThreadsGiveTheSameResultForTheSameSeedAndIterations) {
  const std::string nug12 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug12.dat";
  for (const char* threads : {"1", "2", "3"}) {
    const std::vector<std::string> args = {
        "improve", nug12, "--iterations", "20000", "--seed", "3", "--threads", threads, "--json"};
    const TRun first = RunTool(args);
    const TRun second = RunTool(args);
    ASSERT_EQ(first.Status, 0) << first.Err;
    const TJsonLine one(first.Out);
    const TJsonLine two(second.Out);
    EXPECT_EQ(one.Placement(12), two.Placement(12)) << threads;
    EXPECT_EQ(one.Text("l_final"), two.Text("l_final")) << threads;
    EXPECT_EQ(one.Text("iterations"), "20000");
  }
}

TEST(ImproveAtScale, SeveralFilesGiveJsonLinesAndTheSolutionFileIsQaplibs) {
  const std::string data = std::string(TOLVANE_TEST_DATA) + "/qaplib/";
  const TRun batch = RunTool({"improve", data + "nug12.dat", data + "had12.dat",
                              data + "chr12a.dat", "--iterations", "3000", "--json"});
  ASSERT_EQ(batch.Status, 0) << batch.Err;
  std::istringstream lines(batch.Out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    EXPECT_EQ(TJsonLine(line).Text("n"), "12");
  }
  EXPECT_EQ(count, 3);

  TTempDir dir;
  const auto sln = dir / "nug12.sln";
  const TRun run = RunTool(
      {"improve", data + "nug12.dat", "--iterations", "3000", "--sln", sln.string(), "--json"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TJsonLine json(run.Out);
  const std::vector<int> p = json.Placement(12);
  std::string expected = "12 " + std::to_string(std::stoll(json.Text("l_final")) * 2) + "\n";
  for (std::size_t i = 0; i < p.size(); ++i) {
    expected += std::to_string(p[i] + 1) + (i + 1 == p.size() ? "\n" : " ");
  }
  EXPECT_EQ(testing::ReadBytes(sln), expected);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"nug12.sln"});  // no temporary left

  // A solution file that cannot be written is reported, after the result.
  const TRun blocked = RunTool({"improve", data + "nug12.dat", "--iterations", "100", "--sln",
                                (dir / "no" / "such" / "x.sln").string()});
  EXPECT_EQ(blocked.Status, 1);
  EXPECT_NE(blocked.Out.find("L final"), std::string::npos);
  EXPECT_NE(blocked.Err.find("x.sln: cannot write the solution"), std::string::npos) << blocked.Err;
}

}  // namespace
}  // namespace tolvane::cli
