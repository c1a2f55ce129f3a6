// The proof's use cases end to end on small problems: split into files, each part proven from
// its file, the verdict; the checkpointed proof and its saves; the search then the proof.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/split_files.h"
#include "qap_test_support.h"
#include "test_problems.h"
#include "usecases/checkpointed_proof.h"
#include "usecases/optimum_proof.h"
#include "usecases/part_proof.h"
#include "usecases/proof_merge.h"
#include "usecases/proof_split_run.h"

namespace tolvane {
namespace {

using testing::BruteForceObjective;
using testing::RandomQapInstance;
using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

TSubproblem ReadPart(const std::string& file) {
  const auto text = ReadSplitFile(file);
  EXPECT_TRUE(text) << text.Message();
  const auto part = ParseSubproblem(text ? *text : "", file);
  EXPECT_TRUE(part) << part.Message();
  return part ? *part : TSubproblem{};
}

// Split, prove the parts (all, or all but the first), merge: the optimum only when every part
// is done, and the part left out named by its file.
TEST(ProofCasesTest, SplitPartsAndVerdictFindTheOptimum) {
  const TQapInstance instance = RandomQapInstance(7, 5, 12, true, false, false);
  const TFixedPairs pins = {{2, 4}};
  std::vector<int> pinned(7, -1);
  pinned[2] = 4;
  const std::int64_t optimum = BruteForceObjective(instance, pinned);
  const TTempDir dir;
  TRunControl splitting;
  const auto split =
      SplitProofIntoFiles(instance, {"p.dat", pins, 2, (dir / "parts").string()}, splitting);
  ASSERT_TRUE(split) << split.Message();
  ASSERT_GT(split->Parts, 1u);
  EXPECT_LE(split->RootBoundObjective, optimum);
  const auto manifest = ParseManifest(ReadBytes(split->ManifestPath), split->ManifestPath);
  ASSERT_TRUE(manifest) << manifest.Message();
  for (const bool leaveOneOut : {false, true}) {
    SCOPED_TRACE(leaveOneOut ? "one part left out" : "every part");
    std::string lines;
    for (std::size_t k = leaveOneOut ? 1 : 0; k < manifest->Parts.size(); ++k) {
      const TSubproblem part = ReadPart((dir / "parts" / manifest->Parts[k].File).string());
      TRunControl run;
      const auto result = ProveSplitPart(part, {}, std::nullopt, run);
      ASSERT_TRUE(result) << result.Message();
      EXPECT_TRUE(result->Complete);
      lines += SubproblemResultLine(*result) + "\n";
    }
    WriteBytes(dir / "results", lines);
    const auto merged = MergeProofParts({{split->ManifestPath, (dir / "results").string()}});
    ASSERT_TRUE(merged) << merged.Message();
    EXPECT_EQ(merged->Verdict.Proven, !leaveOneOut);
    if (!leaveOneOut) {
      EXPECT_EQ(merged->Verdict.Objective, optimum);
      EXPECT_TRUE(merged->MissingFiles.empty());
    } else {
      EXPECT_EQ(merged->MissingFiles,
                std::vector<std::string>{(dir / "parts" / manifest->Parts[0].File).string()});
    }
  }
  // Results alone: no manifest to claim an optimum with, and none to name the missing files.
  const auto alone = MergeProofParts({{(dir / "results").string()}, false, true});
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.Kind(), TProofMergeFault::NoManifest);
}

// A split into a folder that cannot be made is refused naming it; a problem the split refuses,
// naming the problem's file.
TEST(ProofCasesTest, SplitRefusalsNameTheirFile) {
  const TQapInstance instance = RandomQapInstance(5, 2, 9, true, true, false);
  const TTempDir dir;
  WriteBytes(dir / "file", "x");
  TRunControl run;
  const auto blocked =
      SplitProofIntoFiles(instance, {"p.dat", {}, 1, (dir / "file" / "parts").string()}, run);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.Kind(), TCaseFault::Files);
  EXPECT_EQ(blocked.Message().rfind((dir / "file" / "parts").string() + ": ", 0), 0u)
      << blocked.Message();
  const auto badPins =
      SplitProofIntoFiles(instance, {"p.dat", {{0, 1}, {1, 1}}, 1, (dir / "x").string()}, run);
  ASSERT_FALSE(badPins);
  EXPECT_EQ(badPins.Kind(), TCaseFault::Problem);
  EXPECT_EQ(badPins.Message().rfind("p.dat: split failed: ", 0), 0u) << badPins.Message();
}

// The checkpointed proof proves the optimum and leaves the file it proved; a file that cannot
// be saved is told and reported, and the proof still ends.
TEST(ProofCasesTest, CheckpointedProofSavesAsItGoes) {
  const TQapInstance instance = RandomQapInstance(8, 9, 15, true, false, true);
  const std::int64_t optimum = BruteForceObjective(instance);
  const TTempDir dir;
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "writable" : "unwritable");
    const std::string file = (dir / (writable ? "ck.json" : "missing/ck.json")).string();
    TRunControl run;
    const auto start = StartCheckpointedProof(instance, {}, run);
    ASSERT_TRUE(start) << start.Message();
    std::vector<std::string> told;
    TCheckpointedProofRequest request;
    request.Checkpoint = file;
    request.Every = 0.01;
    request.SaveFailed = [&](const std::string& message) { told.push_back(message); };
    const auto ended = ContinueCheckpointedProof(*start, request, run);
    ASSERT_TRUE(ended) << ended.Message();
    EXPECT_TRUE(ended->Proven);
    EXPECT_EQ(ended->Proof.Objective, optimum);
    EXPECT_EQ(ended->Saved, writable);
    EXPECT_EQ(told.empty(), writable);
    for (const std::string& message : told) EXPECT_EQ(message.rfind(file + ": ", 0), 0u);
    if (writable) {
      const auto saved = ParseCheckpoint(ReadBytes(file), file);
      ASSERT_TRUE(saved) << saved.Message();
      EXPECT_EQ(saved->Objective, optimum);
      EXPECT_EQ(saved->Placement, ended->Proof.Placement);
    }
  }
}

// Without a start the search begins at the ordering rule's placement with the pins applied;
// the pins are kept to the end and the bound's source is named.
TEST(ProofCasesTest, OptimumProofStartsFromThePinnedOrder) {
  const TQapInstance instance = RandomQapInstance(7, 3, 20, false, true, false);
  const TFixedPairs pins = {{0, 6}, {5, 0}};
  std::vector<int> pinned(7, -1);
  pinned[0] = 6;
  pinned[5] = 0;
  TRunControl run;
  const auto proof = ProveOptimum(instance, {{}, pins, 1}, run);
  ASSERT_TRUE(proof) << proof.Message();
  EXPECT_EQ(proof->Start[0], 6);
  EXPECT_EQ(proof->Start[5], 0);
  EXPECT_EQ(proof->StartObjective, QapObjective(instance, proof->Start));
  EXPECT_TRUE(proof->Result.Proven);
  EXPECT_EQ(proof->Result.Objective, BruteForceObjective(instance, pinned));
  EXPECT_EQ(proof->Result.Placement[0], 6);
  EXPECT_FALSE(proof->BoundSource.empty());
}

}  // namespace
}  // namespace tolvane
