// The options of a proof in parts: what does not go together is a usage error, damaged files
// are refused naming the file, and --upper-bound takes lengths exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "io/split_files.h"
#include "options.h"
#include "test_problems.h"

namespace tolvane::cli {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

const std::string kNug12 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug12.dat";

TEST(SplitOptions, WhatDoesNotGoTogetherIsAUsageError) {
  struct TCase {
    std::vector<std::string> Args;
    const char* Message;
  };
  const TCase cases[] = {
      {{"solve", kNug12, "--split", "1"}, "--split needs --out DIR"},
      {{"solve", kNug12, "--out", "parts"}, "--out needs --split"},
      {{"solve", kNug12, "--split", "1", "--out", "p", "--seconds", "3"},
       "--split takes no --seconds"},
      {{"solve", kNug12, "--subproblem", "part.json"}, "--subproblem takes no FILE"},
      {{"solve", "--subproblem", "part.json", "--json"}, "--subproblem goes with"},
      {{"solve", kNug12, "--upper-bound", "289"}, "--upper-bound needs --subproblem"},
      {{"solve", "--subproblem", "p.json", "--upper-bound", "28.25"},
       "takes a length such as 289 or 246.5, not '28.25'"},
      {{"merge"}, "merge takes one FILE or more"},
      {{"solve", kNug12, "--parts", "1-2"}, "--parts needs --subproblem"},
      {{"solve", kNug12, "--output", "r.jsonl"}, "--output needs --subproblem"},
      {{"solve", "--subproblem", "m.json", "--parts", "0"}, "not '0'"},
      {{"solve", "--subproblem", "m.json", "--parts", "3-2"}, "not '3-2'"},
      {{"solve", "--subproblem", "m.json", "--parts", "2-"}, "not '2-'"},
      {{"solve", "--subproblem", "m.json", "--parts", "x"}, "not 'x'"},
  };
  for (const TCase& c : cases) {
    const TRun run = RunTool(c.Args);
    EXPECT_EQ(run.Status, 2) << c.Message;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
  }
}

TEST(SplitOptions, DamagedFilesAreRefusedNamingTheFile) {
  const TTempDir dir;
  const auto parts = dir.path() / "parts";
  ASSERT_EQ(RunTool({"solve", kNug12, "--split", "1", "--out", parts.string()}).Status, 0);
  const auto part = parts / "part-00001.json";
  const std::string whole = testing::ReadBytes(part);
  WriteBytes(part, whole.substr(0, whole.size() / 3));
  const TRun truncated = RunTool({"solve", "--subproblem", part.string()});
  EXPECT_EQ(truncated.Status, 1);
  EXPECT_EQ(truncated.Err, "tolvane-cli: " + part.string() +
                               ": not a complete JSON object (truncated or damaged)\n");
  // More elements placed by the split than the part fixes (its checksum made again).
  std::string overPlaced = whole;
  const std::size_t placed = overPlaced.find("\"placed\": 1,");
  ASSERT_NE(placed, std::string::npos) << whole;
  overPlaced.replace(placed, 12, "\"placed\": 7,");
  overPlaced = SealedText(overPlaced.substr(0, overPlaced.rfind(",\n \"digest\"")) + "\n}\n");
  WriteBytes(part, overPlaced);
  const TRun over = RunTool({"solve", "--subproblem", part.string()});
  EXPECT_EQ(over.Status, 1);
  EXPECT_EQ(over.Err, "tolvane-cli: " + part.string() + ": \"placed\" is outside 0 .. 1\n");
  const TRun missing = RunTool({"merge", (parts / "nothing.jsonl").string()});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Err, "tolvane-cli: cannot open " + (parts / "nothing.jsonl").string() +
                             ": No such file or directory\n");
}

// Every distance equal: the split's first placement is optimal, no part is left, and the
// manifest alone proves it.
TEST(SplitOptions, ASplitWithoutPartsIsProvenByItsManifest) {
  const TTempDir dir;
  const auto flat = dir / "flat.txt";
  WriteBytes(flat, "4\n0 1 2 3\n1 0 1 2\n2 1 0 1\n3 2 1 0\n\n0 5 5 5\n5 0 5 5\n5 5 0 5\n5 5 5 0\n");
  const auto parts = dir / "parts";
  const TRun split = RunTool({"solve", flat.string(), "--split", "2", "--out", parts.string()});
  ASSERT_EQ(split.Status, 0) << split.Err;
  EXPECT_NE(split.Out.find("Parts: 0 "), std::string::npos) << split.Out;
  const TRun merged = RunTool({"merge", (parts / "manifest.json").string()});
  ASSERT_EQ(merged.Status, 0) << merged.Err;
  EXPECT_NE(merged.Out.find("Parts: 0 of 0 done\nL final: 50\nOptimal: proven\n"),
            std::string::npos)
      << merged.Out;
}

// nug16a split at depth 1 (16 parts), shared by the tests of several parts in one call.
class SeveralParts : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string nug16a = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug16a.dat";
    const TRun split = RunTool({"solve", nug16a, "--split", "1", "--out", parts_.string()});
    ASSERT_EQ(split.Status, 0) << split.Err;
    ASSERT_NE(split.Out.find("Parts: 16 "), std::string::npos) << split.Out;
  }
  std::string Manifest() const { return (parts_ / "manifest.json").string(); }
  std::string Part(int k) const {
    char name[32];
    std::snprintf(name, sizeof name, "part-%05d.json", k);
    return (parts_ / name).string();
  }
  // The index and completeness of each result line.
  static std::vector<std::pair<int, bool>> Indices(const std::string& lines) {
    std::vector<std::pair<int, bool>> indices;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
      const auto json = nlohmann::json::parse(line);
      indices.emplace_back(json["index"].get<int>(), json["complete"].get<bool>());
    }
    return indices;
  }

  const TTempDir dir_;
  const std::filesystem::path parts_ = dir_ / "parts";
};

TEST_F(SeveralParts, AManifestRangeOrPartFilesAreProvedInOneCall) {
  using TLines = std::vector<std::pair<int, bool>>;
  const TRun range = RunTool({"solve", "--subproblem", Manifest(), "--parts", "2-4", "--quiet"});
  ASSERT_EQ(range.Status, 0) << range.Err;
  EXPECT_EQ(Indices(range.Out), (TLines{{2, true}, {3, true}, {4, true}}));
  const TRun files = RunTool({"solve", "--subproblem", Part(2), Part(3), Part(4), "--quiet"});
  ASSERT_EQ(files.Status, 0) << files.Err;
  EXPECT_EQ(Indices(files.Out), Indices(range.Out));
  // A range past the last part stops at it; one number is one part.
  EXPECT_EQ(Indices(RunTool({"solve", "--subproblem", Manifest(), "--parts", "15-40"}).Out),
            (TLines{{15, true}, {16, true}}));
  EXPECT_EQ(Indices(RunTool({"solve", "--subproblem", Manifest(), "--parts", "7"}).Out),
            (TLines{{7, true}}));

  const TRun past = RunTool({"solve", "--subproblem", Manifest(), "--parts", "17-20"});
  EXPECT_EQ(past.Status, 1);
  EXPECT_EQ(past.Err, "tolvane-cli: " + Manifest() + ": has 16 parts, none from 17 on\n");
  EXPECT_EQ(RunTool({"solve", "--subproblem", Part(1), "--parts", "1"}).Status, 2);
  EXPECT_EQ(RunTool({"solve", "--subproblem", Manifest(), Part(1)}).Status, 2);
}

// --output: the lines land in the file; a rerun keeps the complete ones without proving them
// again and runs only what is missing; a file of other results is refused, not overwritten.
TEST_F(SeveralParts, OutputKeepsFinishedPartsForARerun) {
  const std::string output = (dir_ / "task-1.jsonl").string();
  // The checkpoint goes once its part is complete: it cannot be the results' file too, however
  // the path is spelt, before either exists.
  const TRun same = RunTool({"solve", "--subproblem", Manifest(), "--parts", "1", "--output",
                             output, "--checkpoint", (dir_ / "." / "task-1.jsonl").string()});
  EXPECT_EQ(same.Status, 2);
  EXPECT_NE(same.Err.find("--output and --checkpoint name one file"), std::string::npos)
      << same.Err;
  EXPECT_FALSE(std::filesystem::exists(output));
  const TRun first =
      RunTool({"solve", "--subproblem", Manifest(), "--parts", "1-3", "--output", output});
  ASSERT_EQ(first.Status, 0) << first.Err;
  EXPECT_EQ(first.Out, "");
  const std::string written = testing::ReadBytes(output);
  ASSERT_EQ(Indices(written).size(), 3u);

  // Part 2's line marked (a node count no proof gives, its checksum made again), part 3's
  // removed: the rerun keeps the mark and proves part 3 again.
  std::istringstream in(written);
  std::string one, two;
  std::getline(in, one);
  std::getline(in, two);
  auto marked = nlohmann::ordered_json::parse(two);
  marked["nodes"] = 424242;
  marked.erase("digest");
  WriteBytes(output, one + "\n" + SealedText(marked.dump()) + "\n");
  const TRun rerun =
      RunTool({"solve", "--subproblem", Manifest(), "--parts", "1-3", "--output", output});
  ASSERT_EQ(rerun.Status, 0) << rerun.Err;
  const std::string again = testing::ReadBytes(output);
  EXPECT_EQ(Indices(again), (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}}));
  EXPECT_NE(again.find("\"nodes\":424242"), std::string::npos) << again;
  const TRun merged = RunTool({"merge", Manifest(), output});
  EXPECT_NE(merged.Out.find("Optimal: not proven"), std::string::npos) << merged.Out;

  // The same file given to a call of other parts: refused, the file as it was.
  const TRun other =
      RunTool({"solve", "--subproblem", Manifest(), "--parts", "4-5", "--output", output});
  EXPECT_EQ(other.Status, 1);
  EXPECT_NE(other.Err.find(output + ":1: the result of a part this call does not run"),
            std::string::npos)
      << other.Err;
  EXPECT_EQ(testing::ReadBytes(output), again);
  // Nor may the output be an input.
  EXPECT_EQ(RunTool({"solve", "--subproblem", Part(1), "--output", Part(1)}).Status, 2);
}

// A time limit for the whole call: the part it stops gives its bound so far, the rest is not
// run, and the status says not proven; a rerun without the limit completes every part.
TEST_F(SeveralParts, ATimeLimitLeavesTheRestForARerun) {
  const std::string output = (dir_ / "task.jsonl").string();
  const TRun limited = RunTool({"solve", "--subproblem", Manifest(), "--threads", "1", "--seconds",
                                "0.5", "--output", output});
  EXPECT_EQ(limited.Status, 3) << limited.Err;
  // How many parts the limit let through depends on the machine's pace (on a loaded one,
  // none); every line before the last is of a finished part.
  const auto stopped = Indices(testing::ReadBytes(output));
  EXPECT_LT(stopped.size(), 16u);
  for (std::size_t k = 0; k + 1 < stopped.size(); ++k) EXPECT_TRUE(stopped[k].second) << k;
  const TRun rerun = RunTool({"solve", "--subproblem", Manifest(), "--output", output});
  ASSERT_EQ(rerun.Status, 0) << rerun.Err;
  const TRun merged = RunTool({"merge", Manifest(), output});
  EXPECT_NE(merged.Out.find("L final: 805\nOptimal: proven\n"), std::string::npos) << merged.Out;
}

// A checkpoint given to a call must be of one of its parts; a proof's checkpoint is not.
TEST_F(SeveralParts, ACheckpointOfNoPartIsRefused) {
  const std::string nug16a = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug16a.dat";
  const std::string checkpoint = (dir_ / "whole.checkpoint").string();
  RunTool({"solve", nug16a, "--checkpoint", checkpoint, "--seconds", "0.05", "--quiet"});
  ASSERT_TRUE(std::filesystem::exists(checkpoint));
  const std::string before = testing::ReadBytes(checkpoint);
  const TRun refused = RunTool({"solve", "--subproblem", Manifest(), "--checkpoint", checkpoint});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err,
            "tolvane-cli: " + checkpoint +
                ": the checkpoint of no part of this call (name another --checkpoint)\n");
  EXPECT_EQ(testing::ReadBytes(checkpoint), before);
  EXPECT_EQ(RunTool({"solve", "--subproblem", Manifest(), "--resume", checkpoint}).Status, 2);
  EXPECT_EQ(RunTool({"solve", "--subproblem", Manifest(), "--every", "5"}).Status, 2);
}

TEST(SplitOptions, LengthsAreReadExactly) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"289", 578}, {"246.5", 493}, {"-3.5", -7},  {"12.0", 24}, {"4611686018427387904", {}},
      {"1e3", {}},  {"", {}},       {"12.50", {}}, {"-", {}},    {" 3", {}}};
  for (const auto& [text, objective] : cases)
    EXPECT_EQ(ParseLengthObjective(text), objective) << text;
}

}  // namespace
}  // namespace tolvane::cli
