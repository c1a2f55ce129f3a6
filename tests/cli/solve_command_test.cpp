#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "cli_json.h"
#include "cli_output.h"
#include "cli_run.h"
#include "problem/qap_instance.h"
#include "qap_test_support.h"
#include "test_problems.h"

namespace tolvane::cli {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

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
    const TJsonLine json(run.Out);
    const std::pair<const char*, const char*> figures[] = {
        {"n", "12"},        {"l_initial", "362"},    {"l_ordered", "373"},
        {"l_final", "289"}, {"lower_bound", "289"},  {"optimal", "true"},
        {"proven", "true"}, {"iterations", "60000"}, {"seed", "1"}};
    for (const auto& [key, text] : figures) EXPECT_EQ(json.Text(key), text) << key;
    EXPECT_GT(std::stoull(json.Text("nodes")), 0u);
    EXPECT_NE(json.Text("seconds"), "<missing>");

    const std::vector<int> placement = json.Placement(12);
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
      "L final: 289\nOptimal: proven\nLower bound: 289\nBound by: branch and bound\n"
      "Nodes: \\d+\nSeconds: \\d+\\.\\d{3}\n");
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
  ASSERT_EQ(json.Status, kExitNotProven) << json.Err;
  const TJsonLine result(json.Out);
  EXPECT_EQ(result.Text("proven"), "false");
  EXPECT_EQ(result.Text("optimal"), "false");
  EXPECT_LT(result["lower_bound"].get<double>(), result["l_final"].get<double>());
  const TRun run = RunTool({"solve", path.string(), "--seconds", "0.1"});
  ASSERT_EQ(run.Status, kExitNotProven) << run.Err;
  EXPECT_NE(run.Out.find("Optimal: not proven (time limit reached)\n"), std::string::npos)
      << run.Out;
  EXPECT_TRUE(std::regex_search(
      run.Out, std::regex("Lower bound: \\d+(\\.5)? \\(L final is at most [0-9.]+ % above the "
                          "optimum\\)\n")))
      << run.Out;
}

// On nug20 (optimum L 1285) a second proves nothing, but the bounds beside the proof raise the
// bound above the root's (the eigenvalue bound, 1095) and name the one that gave it.
TEST(SolveCommand, TimeLimitRaisesTheBoundBeside) {
  const std::string nug20 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug20.dat";
  const TRun json = RunTool({"solve", nug20, "--seconds", "1", "--json"});
  ASSERT_EQ(json.Status, kExitNotProven) << json.Err;
  const TJsonLine result(json.Out);
  EXPECT_EQ(result.Text("proven"), "false");
  EXPECT_GT(result["lower_bound"].get<double>(), 1095);
  EXPECT_LE(result["lower_bound"].get<double>(), 1285);
  const std::string method = result["bound_method"].get<std::string>();
  EXPECT_TRUE(method == "qpb" || method == "dnn" || method == "proof") << method;
}

// A proof that its time limit ends unproven says so in its status, however it runs: directly,
// saving checkpoints, resumed, or as one part of a split; one that completes exits 0.
TEST(SolveCommand, StatusTellsProvenFromNotProven) {
  TTempDir dir;
  const std::string nug20 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug20.dat";
  const std::string checkpoint = (dir / "nug20.checkpoint").string();
  const std::string parts = (dir / "parts").string();
  ASSERT_EQ(RunTool({"solve", nug20, "--split", "1", "--out", parts}).Status, 0);
  const std::string part = parts + "/part-00001.json";
  struct TCase {
    std::vector<std::string> Args;
    int Status;
  };
  for (const TCase& c : {
           TCase{{"solve", kNug12, "--quiet"}, kExitOk},
           TCase{{"solve", kNug12, "--checkpoint", (dir / "nug12.checkpoint").string()}, kExitOk},
           TCase{{"solve", nug20, "--seconds", "0.2", "--threads", "1"}, kExitNotProven},
           TCase{{"solve", nug20, "--checkpoint", checkpoint, "--seconds", "0.5"}, kExitNotProven},
           TCase{{"solve", "--resume", checkpoint, "--seconds", "0.2"}, kExitNotProven},
           TCase{{"solve", "--subproblem", part, "--seconds", "0.2", "--threads", "1"},
                 kExitNotProven},
       }) {
    const TRun run = RunTool(c.Args);
    EXPECT_EQ(run.Status, c.Status) << c.Args[1] << " " << c.Args[2] << "\n" << run.Err;
  }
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
