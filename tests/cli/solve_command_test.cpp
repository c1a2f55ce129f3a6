#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "bound/lower_bound.h"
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
  const TBoundMethodInfo* rising = BoundMethodInfoNamed(method);
  EXPECT_TRUE(method == "proof" || (rising != nullptr && rising->Rises)) << method;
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

// No verb writes over a file it reads: the output path naming the input (by another spelling
// too) is a usage error and the input is left as it was.
TEST(SolveCommand, OutputNamingTheInputIsRefused) {
  TTempDir dir;
  const auto problem = dir / "p.dat";
  const std::string bytes = testing::ReadBytes(kNug12);
  const std::string same = (dir / "." / "p.dat").string();
  std::filesystem::create_directory(dir / "parts");
  const auto manifest = dir / "parts" / "manifest.json";
  struct TCase {
    std::filesystem::path Input;
    std::vector<std::string> Args;
  };
  for (const TCase& c : {
           TCase{problem, {"improve", problem.string(), "--sln", same}},
           TCase{problem, {"solve", problem.string(), "--checkpoint", same}},
           TCase{problem, {"convert", problem.string(), same}},
           TCase{problem, {"convert", problem.string(), same, "--to", "qaplib"}},
           TCase{manifest,
                 {"solve", manifest.string(), "--split", "1", "--out", (dir / "parts").string()}},
       }) {
    WriteBytes(c.Input, bytes);
    const TRun run = RunTool(c.Args);
    EXPECT_EQ(run.Status, kExitUsage) << c.Args[0] << " " << c.Args[2];
    EXPECT_TRUE(run.Err.find("names") != std::string::npos ||
                run.Err.find("write over") != std::string::npos)
        << run.Err;
    EXPECT_EQ(testing::ReadBytes(c.Input), bytes) << c.Args[0] << " " << c.Args[2];
  }
}

// solve FILE --checkpoint CK where CK exists: a checkpoint of the same problem and pins is gone
// on from (what a requeued job re-running its start command needs); anything else is refused
// and left untouched unless --force starts again.
TEST(SolveCommand, ExistingCheckpointIsResumedOrRefused) {
  TTempDir dir;
  const std::string nug16a = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug16a.dat";
  const std::string checkpoint = (dir / "nug16a.checkpoint").string();
  const TRun first = RunTool({"solve", nug16a, "--checkpoint", checkpoint, "--seconds", "0.5",
                              "--threads", "1", "--json"});
  ASSERT_EQ(first.Status, kExitNotProven) << first.Err;
  const std::string saved = testing::ReadBytes(checkpoint);

  const auto notes = dir / "notes.txt";
  WriteBytes(notes, "my notes\n");
  struct TCase {
    std::vector<std::string> Args;
    std::string File;
    std::string ErrorPart;
  };
  for (const TCase& c : {
           TCase{{"solve", nug16a, "--fix", "1:1", "--checkpoint", checkpoint},
                 checkpoint,
                 "a checkpoint of this problem with other pins"},
           TCase{{"solve", kNug12, "--checkpoint", checkpoint},
                 checkpoint,
                 "a checkpoint of another problem"},
           TCase{{"solve", kNug12, "--checkpoint", notes.string()},
                 notes.string(),
                 "not a complete JSON object"},
       }) {
    const std::string before = testing::ReadBytes(c.File);
    const TRun refused = RunTool(c.Args);
    EXPECT_EQ(refused.Status, kExitBadInput) << c.ErrorPart;
    EXPECT_NE(refused.Err.find(c.ErrorPart), std::string::npos) << refused.Err;
    EXPECT_NE(refused.Err.find("it is left as it is (--force replaces it"), std::string::npos)
        << refused.Err;
    EXPECT_EQ(testing::ReadBytes(c.File), before) << c.ErrorPart;
  }

  // The same start command again goes on: its nodes count the first run's.
  const TRun again = RunTool({"solve", nug16a, "--checkpoint", checkpoint, "--json"});
  ASSERT_EQ(again.Status, kExitOk) << again.Err;
  EXPECT_NE(again.Err.find("going on from the proof saved there"), std::string::npos) << again.Err;
  const TJsonLine stopped(first.Out);
  const TJsonLine done(again.Out);
  EXPECT_EQ(done.Text("l_final"), "805");
  EXPECT_GT(done["nodes"].get<std::uint64_t>(), stopped["nodes"].get<std::uint64_t>());

  // --force starts again, replacing the file; without --checkpoint it is a usage error.
  const TRun forced = RunTool({"solve", kNug12, "--checkpoint", notes.string(), "--force"});
  ASSERT_EQ(forced.Status, kExitOk) << forced.Err;
  EXPECT_NE(testing::ReadBytes(notes), "my notes\n");
  EXPECT_EQ(RunTool({"solve", kNug12, "--force"}).Status, kExitUsage);
  // A resume saving to another existing file does not replace it unasked either.
  const TRun elsewhere =
      RunTool({"solve", "--resume", checkpoint, "--checkpoint", notes.string(), "--seconds", "1"});
  EXPECT_EQ(elsewhere.Status, kExitBadInput);
  EXPECT_NE(elsewhere.Err.find("--force replaces it"), std::string::npos) << elsewhere.Err;
}

// A checkpoint that cannot be saved does not end the proof: each failed save is reported, the
// result is printed, and the status says whether the proof needs the file (proven: 0; not
// proven and nothing saved: 1, since a rerun could not go on from it).
TEST(SolveCommand, FailedCheckpointSaveKeepsTheProofAndItsResult) {
  TTempDir dir;
  const std::string unsaved = (dir / "missing" / "ck").string();
  const TRun proven = RunTool({"solve", kNug12, "--checkpoint", unsaved, "--json"});
  EXPECT_EQ(proven.Status, kExitOk) << proven.Err;
  EXPECT_EQ(TJsonLine(proven.Out).Text("l_final"), "289");
  EXPECT_NE(proven.Err.find(unsaved + ": cannot save the checkpoint: No such file or directory"),
            std::string::npos)
      << proven.Err;

  const std::string nug20 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug20.dat";
  const TRun open =
      RunTool({"solve", nug20, "--checkpoint", unsaved, "--seconds", "0.3", "--json"});
  EXPECT_EQ(open.Status, kExitBadInput) << open.Err;
  EXPECT_EQ(TJsonLine(open.Out).Text("proven"), "false");
  EXPECT_NE(open.Err.find("could not be saved"), std::string::npos) << open.Err;
}

TEST(SolveCommand, BadInputAndUsage) {
  TTempDir dir;
  const auto missing = (dir / "none.dat").string();
  const TRun run = RunTool({"solve", missing});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "tolvane-cli: cannot open " + missing + ": No such file or directory\n");

  struct TCase {
    std::vector<std::string> Args;
    std::string ErrorPart;
  };
  for (const TCase& c : {TCase{{"solve"}, "solve takes one FILE"},
                         TCase{{"solve", kNug12, "--seconds", "0"}, "--seconds: takes"},
                         TCase{{"solve", kNug12, "--seconds", "x"}, "--seconds: x is not a number"},
                         TCase{{"solve", kNug12, "--checkpoint", "c", "--every", "abc"},
                               "--every: abc is not a number"},
                         TCase{{"solve", kNug12, "--checkpoint", "c", "--every", "nan"},
                               "--every: nan is not a number"},
                         TCase{{"solve", kNug12, "--checkpoint", "c", "--every", "-inf"},
                               "--every: -inf is not a finite number"},
                         TCase{{"solve", kNug12, "--checkpoint", "c", "--every", "0.05"},
                               "--every: takes a number of seconds from 0.1"},
                         TCase{{"solve", kNug12, "--split", "nan", "--out", "d"},
                               "--split: takes a whole number from 0 to 64, not 'nan'"},
                         TCase{{"solve", kNug12, "--threads", "1", "--threads", "2"},
                               "option --threads given twice"},
                         TCase{{"convert", kNug12, ""}, "OUT is an empty file name"},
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
