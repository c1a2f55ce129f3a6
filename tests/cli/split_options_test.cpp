// The options of a proof in parts: what does not go together is a usage error, damaged files
// are refused naming the file, and --upper-bound takes lengths exactly.
#include <gtest/gtest.h>

#include <string>

#include "cli_run.h"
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
  const TRun missing = RunTool({"merge", (parts / "nothing.jsonl").string()});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("nothing.jsonl: cannot open"), std::string::npos) << missing.Err;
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

TEST(SplitOptions, LengthsAreReadExactly) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"289", 578}, {"246.5", 493}, {"-3.5", -7},  {"12.0", 24}, {"4611686018427387904", {}},
      {"1e3", {}},  {"", {}},       {"12.50", {}}, {"-", {}},    {" 3", {}}};
  for (const auto& [text, objective] : cases)
    EXPECT_EQ(ParseLengthObjective(text), objective) << text;
}

}  // namespace
}  // namespace tolvane::cli
