// A proof in parts and a saved proof as a careful and a clumsy user handle them: merge proves
// only what it can check (exit 0), says why not otherwise (exit 3) and lists every part to run
// again; results of another split and edited files are refused (exit 1); a checkpoint whose
// bound or open list was damaged is not resumed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bound/lower_bound.h"
#include "cli_output.h"
#include "cli_run.h"
#include "io/problem_reader.h"
#include "io/split_files.h"
#include "problem/fixed_pairs.h"
#include "qap_test_support.h"
#include "test_problems.h"

namespace tolvane::cli {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

const std::string kNug12 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug12.dat";

// nug12 split at depth 2, every part proved: the lines of the results, by part.
class ProofFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TTempDir;
    ASSERT_EQ(RunTool({"solve", kNug12, "--split", "2", "--out", Parts().string()}).Status, 0);
    for (int index = 1; std::filesystem::exists(Part(index)); ++index) {
      const TRun run = RunTool({"solve", "--subproblem", Part(index), "--quiet"});
      ASSERT_EQ(run.Status, 0) << run.Err;
      lines_->push_back(run.Out);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    lines_->clear();
  }
  static std::filesystem::path Parts() { return dir_->path() / "parts"; }
  static std::string Manifest() { return (Parts() / "manifest.json").string(); }
  static std::string Part(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "part-%05d.json", index);
    return (Parts() / name).string();
  }
  // The results but those of the parts left out, in one file.
  static std::string Results(const std::string& name, const std::vector<int>& leftOut = {},
                             const std::string& extra = "") {
    std::string text;
    for (std::size_t k = 0; k < lines_->size(); ++k) {
      if (std::find(leftOut.begin(), leftOut.end(), static_cast<int>(k + 1)) == leftOut.end())
        text += (*lines_)[k];
    }
    const auto path = dir_->path() / name;
    WriteBytes(path, text + extra);
    return path.string();
  }

  static inline TTempDir* dir_ = nullptr;
  static inline std::vector<std::string>* lines_ = new std::vector<std::string>;
};

TEST_F(ProofFilesTest, AllPartsDoneProveTheOptimum) {
  const TRun merged = RunTool({"merge", Manifest(), Results("all.jsonl"), "--verify"});
  EXPECT_EQ(merged.Status, kExitOk) << merged.Err;
  EXPECT_NE(merged.Out.find("L final: 289\nOptimal: proven\n"), std::string::npos) << merged.Out;
  // Without the manifest nothing checks that the parts cover the problem.
  const TRun alone = RunTool({"merge", Results("all.jsonl")});
  EXPECT_EQ(alone.Status, kExitNotProven);
  EXPECT_NE(alone.Out.find("Why: the manifest is needed"), std::string::npos) << alone.Out;
}

// A part searched only below a cut-off under the optimum proves nothing about 289.
TEST_F(ProofFilesTest, APartsCutOffIsNotAPlacement) {
  for (const char* cutoff : {"250", "288.5", "-3"}) {
    const TRun part =
        RunTool({"solve", "--subproblem", Part(5), "--upper-bound", cutoff, "--quiet"});
    ASSERT_EQ(part.Status, 0) << part.Err;
    const TRun merged = RunTool({"merge", Manifest(), Results("cut.jsonl", {5}, part.Out)});
    EXPECT_EQ(merged.Status, kExitNotProven) << cutoff;
    EXPECT_NE(merged.Out.find("L final: 289\nOptimal: not proven\nWhy: part 5 looked only for "
                              "placements shorter than L " +
                              std::string(cutoff) + "\n"),
              std::string::npos)
        << merged.Out;
  }
}

// Results of the same problem split another way are refused, as are edited files.
TEST_F(ProofFilesTest, ResultsOfAnotherSplitAndEditedFilesAreRefused) {
  const auto other = dir_->path() / "other";
  ASSERT_EQ(
      RunTool({"solve", kNug12, "--split", "1", "--fix", "1:2", "--out", other.string()}).Status,
      0);
  const TRun line = RunTool({"solve", "--subproblem", (other / "part-00001.json").string()});
  ASSERT_EQ(line.Status, 0) << line.Err;
  const TRun mixed = RunTool({"merge", Manifest(), Results("mixed.jsonl", {1}, line.Out)});
  EXPECT_EQ(mixed.Status, kExitBadInput);
  EXPECT_NE(mixed.Err.find("from another split of the problem than the manifest"),
            std::string::npos)
      << mixed.Err;

  // The manifest's best length lowered, a part's bound raised: one changed digit each.
  std::string manifest = ReadBytes(Manifest());
  manifest.replace(manifest.find("\"upper_objective\": 578"), 22, "\"upper_objective\": 478");
  WriteBytes(dir_->path() / "edited.json", manifest);
  const TRun edited =
      RunTool({"merge", (dir_->path() / "edited.json").string(), Results("all.jsonl")});
  EXPECT_EQ(edited.Status, kExitBadInput);
  EXPECT_EQ(edited.Err, "tolvane-cli: " + (dir_->path() / "edited.json").string() +
                            ": damaged or edited: its content does not match its checksum\n");
  std::string part = ReadBytes(Part(3));
  const auto bound = part.find("\"bound_objective\": ") + 19;
  part[bound] = part[bound] == '9' ? '8' : '9';
  WriteBytes(dir_->path() / "part.json", part);
  const TRun raised = RunTool({"solve", "--subproblem", (dir_->path() / "part.json").string()});
  EXPECT_EQ(raised.Status, kExitBadInput);
  EXPECT_NE(raised.Err.find("damaged or edited"), std::string::npos) << raised.Err;
}

// Files edited and sealed again as the program writes them, and a part's checkpoint made
// under a lower cut-off: none of them makes merge or --resume claim the optimum.
TEST_F(ProofFilesTest, ResealedFilesAndPartCheckpointsProveNothing) {
  // Every part moved to the dropped nodes: nothing left to search, a tree that looks covered.
  auto manifest = ParseManifest(ReadBytes(Manifest()), Manifest());
  ASSERT_TRUE(manifest) << manifest.Message();
  TSplitManifest emptied = *manifest;
  for (const auto& part : emptied.Parts)
    emptied.Dropped.push_back({part.Fixed, emptied.UpperObjective});
  emptied.Parts.clear();
  WriteBytes(dir_->path() / "emptied.json", ManifestText(emptied));
  const TRun dropped = RunTool({"merge", (dir_->path() / "emptied.json").string()});
  EXPECT_EQ(dropped.Status, kExitBadInput) << dropped.Out;
  EXPECT_NE(dropped.Err.find("the split made again from its problem differs"), std::string::npos)
      << dropped.Err;

  // A part's bound raised to the split's best: its proof ends before it searched anything.
  auto part = ParseSubproblem(ReadBytes(Part(3)), Part(3));
  ASSERT_TRUE(part) << part.Message();
  part->BoundObjective = part->UpperObjective;
  WriteBytes(dir_->path() / "raised.json", SubproblemText(*part));
  const TRun raised = RunTool({"solve", "--subproblem", (dir_->path() / "raised.json").string()});
  ASSERT_EQ(raised.Status, kExitOk) << raised.Err;
  const TRun merged = RunTool({"merge", Manifest(), Results("raised.jsonl", {3}, raised.Out)});
  EXPECT_EQ(merged.Status, kExitBadInput) << merged.Out;
  EXPECT_NE(merged.Err.find("proved from another bound than part 3's in the manifest"),
            std::string::npos)
      << merged.Err;

  // Part 5 saved while it looked only below L 250: going on from it without --upper-bound
  // still states that cut-off, and it is no whole proof to --resume.
  part = ParseSubproblem(ReadBytes(Part(5)), Part(5));
  ASSERT_TRUE(part) << part.Message();
  TCheckpoint saved;
  saved.Instance = part->Instance;
  saved.Fixed = part->Fixed;
  saved.Placement = WithFixedPairs(testing::IdentityPlacement(12), part->Fixed);
  saved.Objective = QapObjective(saved.Instance, saved.Placement);
  saved.BoundObjective = part->BoundObjective;
  saved.UpperObjective = 500;
  saved.Open = {{part->Fixed, part->BoundObjective}};
  const std::string checkpoint = (dir_->path() / "part5.checkpoint").string();
  WriteBytes(checkpoint, CheckpointText(saved));
  EXPECT_EQ(RunTool({"solve", "--resume", checkpoint}).Status, kExitBadInput);
  const TRun resumed =
      RunTool({"solve", "--subproblem", Part(5), "--checkpoint", checkpoint, "--quiet"});
  ASSERT_EQ(resumed.Status, kExitOk) << resumed.Err;
  const TRun open = RunTool({"merge", Manifest(), Results("cut5.jsonl", {5}, resumed.Out)});
  EXPECT_EQ(open.Status, kExitNotProven) << open.Out;
  EXPECT_NE(open.Out.find("Why: part 5 looked only for placements shorter than L 250\n"),
            std::string::npos)
      << open.Out;
}

// Every part not done is named, in the text, the JSON and by --missing, one file a line.
TEST_F(ProofFilesTest, EveryMissingPartIsListed) {
  const std::string results = Results("some.jsonl", {5, 6, 7, 20});
  const TRun merged = RunTool({"merge", Manifest(), results});
  EXPECT_EQ(merged.Status, kExitNotProven);
  EXPECT_NE(merged.Out.find("(not done: 5, 6, 7, 20)"), std::string::npos) << merged.Out;
  const TRun json = RunTool({"merge", Manifest(), results, "--json"});
  EXPECT_NE(json.Out.find("\"missing\": [5, 6, 7, 20]"), std::string::npos) << json.Out;
  const TRun missing = RunTool({"merge", Manifest(), results, "--missing"});
  EXPECT_EQ(missing.Status, kExitNotProven);
  EXPECT_EQ(missing.Out, Part(5) + "\n" + Part(6) + "\n" + Part(7) + "\n" + Part(20) + "\n");
  // Without the manifest too: the results' count says which parts there are.
  const TRun alone = RunTool({"merge", results, "--json"});
  EXPECT_NE(alone.Out.find("\"missing\": [5, 6, 7, 20]"), std::string::npos) << alone.Out;
  // A file with no result at all is bad input, not a usage error.
  WriteBytes(dir_->path() / "empty.jsonl", "\n");
  EXPECT_EQ(RunTool({"merge", (dir_->path() / "empty.jsonl").string()}).Status, kExitBadInput);
}

// A checkpoint whose global bound or open list was damaged, or edited to agree with itself,
// is refused rather than reported as proven.
TEST(ProofFilesResume, DamagedCheckpointsAreNotResumed) {
  const TTempDir dir;
  const auto problem = ReadProblemFile(kNug12);
  ASSERT_TRUE(problem) << problem.Message();
  TCheckpoint checkpoint;
  checkpoint.Instance = problem->Instance;
  checkpoint.Placement = {11, 6, 8, 2, 3, 7, 10, 0, 4, 5, 9, 1};
  checkpoint.Objective = QapObjective(checkpoint.Instance, checkpoint.Placement);
  checkpoint.BoundObjective = *QapObjectiveLowerBound(checkpoint.Instance);
  checkpoint.Open = {{{}, checkpoint.BoundObjective}};
  const std::string good = CheckpointText(checkpoint);
  const std::string bound = "\"bound_objective\":" + std::to_string(checkpoint.BoundObjective);
  const auto flipped = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    return text.replace(text.find(from), from.size(), to);
  };
  TCheckpoint emptied = checkpoint;
  emptied.Open.clear();
  TCheckpoint above = checkpoint;
  above.BoundObjective = checkpoint.Objective + 2000;
  const std::pair<std::string, const char*> cases[] = {
      {flipped(bound, bound + "0"), "damaged or edited: its content does not match its checksum"},
      {flipped("\"open\":[{", "\"open\":[],\"x\":[{"), "damaged or edited"},
      {CheckpointText(emptied), "no subtree is open, yet its bound lies below"},
      {CheckpointText(above), "its bound lies above its best placement's objective"},
  };
  for (const auto& [text, why] : cases) {
    WriteBytes(dir.path() / "ck.json", text);
    const TRun resumed = RunTool({"solve", "--resume", (dir.path() / "ck.json").string()});
    EXPECT_EQ(resumed.Status, kExitBadInput) << why;
    EXPECT_NE(resumed.Err.find(why), std::string::npos) << resumed.Err;
    EXPECT_EQ(resumed.Out.find("proven"), std::string::npos) << resumed.Out;
  }
  WriteBytes(dir.path() / "ck.json", good);
  const TRun resumed = RunTool({"solve", "--resume", (dir.path() / "ck.json").string()});
  EXPECT_EQ(resumed.Status, 0) << resumed.Err;
  EXPECT_NE(resumed.Out.find("289"), std::string::npos) << resumed.Out;
}

}  // namespace
}  // namespace tolvane::cli
