#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "cli_run.h"
#include "problem/qap_instance.h"
#include "qap_test_support.h"
#include "test_problems.h"

namespace tolvane::cli {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

// The value after "key": in a one-line JSON object.
std::string JsonField(const std::string& json, const std::string& key) {
  const std::regex field("\"" + key + "\": (\\[[^a-z]*?\\]\\]|[^,}]+)");
  std::smatch match;
  if (!std::regex_search(json, match, field)) return "<missing>";
  return match[1].str();
}

const std::string kNug12 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug12.dat";

// nug12's optimum is 578 (L = 289): proven, with pairs of that true length, on one thread
// or two.
TEST(SolveCommand, JsonProvesTheOptimum) {
  const TQapInstance instance = testing::LoadQaplibInstance("nug12");
  for (const std::string threads : {"1", "2"}) {
    const TRun run = RunTool({"solve", kNug12, "--json", "--threads", threads});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1);
    EXPECT_EQ(JsonField(run.Out, "n"), "12");
    EXPECT_EQ(JsonField(run.Out, "l_initial"), "362");
    EXPECT_EQ(JsonField(run.Out, "l_ordered"), "373");
    EXPECT_EQ(JsonField(run.Out, "l_final"), "289");
    EXPECT_EQ(JsonField(run.Out, "lower_bound"), "289");
    EXPECT_EQ(JsonField(run.Out, "optimal"), "true");
    EXPECT_EQ(JsonField(run.Out, "proven"), "true");
    EXPECT_EQ(JsonField(run.Out, "iterations"), "60000");
    EXPECT_EQ(JsonField(run.Out, "seed"), "1");
    EXPECT_GT(std::stoull(JsonField(run.Out, "nodes")), 0u);
    EXPECT_NE(JsonField(run.Out, "seconds"), "<missing>");

    std::vector<int> placement(12, -1);
    const std::regex pair("\\[(\\d+), (\\d+)\\]");
    const std::string pairs = JsonField(run.Out, "pairs");
    for (auto it = std::sregex_iterator(pairs.begin(), pairs.end(), pair);
         it != std::sregex_iterator(); ++it) {
      placement[static_cast<std::size_t>(std::stoi((*it)[1].str()) - 1)] =
          std::stoi((*it)[2].str()) - 1;
    }
    ASSERT_TRUE(IsPlacement(instance, placement));
    EXPECT_EQ(QapLength(instance, placement), 289);
  }
}

TEST(SolveCommand, TextSaysProven) {
  const TRun run = RunTool({"solve", kNug12, "--quiet"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::regex layout(
      "Elements: 12\nL initial: 362\nL ordered: 373\nL searched: \\d+(\\.5)?\n"
      "Element  Position\n(( {6}\\d| {5}\\d\\d)  ( {7}\\d| {6}\\d\\d)\n){12}"
      "L final: 289\nOptimal: proven\nLower bound: 289\nNodes: \\d+\nSeconds: \\d+\\.\\d{3}\n");
  EXPECT_TRUE(std::regex_match(run.Out, layout)) << run.Out;
}

// A random problem of 20 elements is far from proven in a tenth of a second: the result
// states the bound and the gap left.
TEST(SolveCommand, TimeLimitReportsTheBoundAndTheGap) {
  TTempDir dir;
  std::mt19937 random(7);
  std::string text = "20\n";
  for (int m = 0; m < 2; ++m) {
    for (int i = 0; i < 20; ++i) {
      for (int j = 0; j < 20; ++j) text += std::to_string(i == j ? 0 : random() % 100) + " ";
      text += "\n";
    }
  }
  const auto path = dir / "random20.txt";
  WriteBytes(path, text);
  const TRun json = RunTool({"solve", path.string(), "--seconds", "0.1", "--json"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  EXPECT_EQ(JsonField(json.Out, "proven"), "false");
  EXPECT_EQ(JsonField(json.Out, "optimal"), "false");
  EXPECT_LT(std::stod(JsonField(json.Out, "lower_bound")),
            std::stod(JsonField(json.Out, "l_final")));
  const TRun run = RunTool({"solve", path.string(), "--seconds", "0.1"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("Optimal: not proven (time limit reached)\n"), std::string::npos)
      << run.Out;
  EXPECT_TRUE(std::regex_search(
      run.Out, std::regex("Lower bound: \\d+(\\.5)? \\(L final is at most [0-9.]+ % above the "
                          "optimum\\)\n")))
      << run.Out;
}

TEST(SolveCommand, BadInputAndUsage) {
  TTempDir dir;
  const auto missing = (dir / "none.dat").string();
  const TRun run = RunTool({"solve", missing});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err.rfind("tolvane-cli: " + missing + ": cannot open", 0), 0u) << run.Err;

  struct TCase {
    std::vector<std::string> Args;
    std::string ErrorPart;
  };
  for (const TCase& c : {TCase{{"solve"}, "solve takes one FILE"},
                         TCase{{"solve", kNug12, "--seconds", "0"}, "--seconds: takes"},
                         TCase{{"solve", kNug12, "--seconds", "x"}, "--seconds: takes"},
                         TCase{{"solve", kNug12, "--threads", "0"}, "--threads: takes"},
                         TCase{{"solve", kNug12, "--threads", "1.5"}, "--threads: takes"},
                         TCase{{"solve", kNug12, "--seed", "1"}, "unknown option --seed"}}) {
    const TRun usage = RunTool(c.Args);
    EXPECT_EQ(usage.Status, 2) << c.ErrorPart;
    EXPECT_NE(usage.Err.find(c.ErrorPart), std::string::npos) << usage.Err;
  }
}

}  // namespace
}  // namespace tolvane::cli
