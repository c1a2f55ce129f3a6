#include "io/split_files.h"

#include <gtest/gtest.h>

#include <string>

#include "qap_test_support.h"

namespace tolvane {
namespace {

TSubproblem SamplePart() {
  TSubproblem part;
  part.Index = 2;
  part.Count = 5;
  part.Instance = testing::RandomQapInstance(5, 3, 9, true, true, false);
  part.Fixed = {{0, 4}, {3, 1}};
  part.UpperObjective = 120;
  part.BoundObjective = 97;
  return part;
}

TEST(SplitFilesTest, EachFileReadsBackWhatWasWritten) {
  const TSubproblem part = SamplePart();
  const auto read = ParseSubproblem(SubproblemText(part), "part");
  ASSERT_TRUE(read) << read.Message();
  EXPECT_EQ(read->Instance.Connections, part.Instance.Connections);
  EXPECT_EQ(read->Instance.Distances, part.Instance.Distances);
  EXPECT_EQ(read->Fixed, part.Fixed);
  EXPECT_EQ(read->Index, 2);
  EXPECT_EQ(read->Count, 5);
  EXPECT_EQ(read->UpperObjective, 120);
  EXPECT_EQ(read->BoundObjective, 97);

  TSplitManifest manifest;
  manifest.Checksum = QapChecksum(part.Instance);
  manifest.Size = 5;
  manifest.Depth = 1;
  manifest.Fixed = {{0, 4}};
  manifest.UpperObjective = 120;
  manifest.Placement = {4, 2, 0, 1, 3};
  manifest.RootBoundObjective = 80;
  manifest.Parts = {{"part-00001.json", 90}, {"part-00002.json", 97}};
  const auto readManifest = ParseManifest(ManifestText(manifest), "manifest");
  ASSERT_TRUE(readManifest) << readManifest.Message();
  EXPECT_EQ(readManifest->Placement, manifest.Placement);
  EXPECT_EQ(readManifest->Parts[1].File, "part-00002.json");
  EXPECT_EQ(readManifest->Parts[1].BoundObjective, 97);

  TSubproblemResult result;
  result.Checksum = manifest.Checksum;
  result.Index = 2;
  result.Count = 5;
  result.UpperObjective = 120;
  result.Complete = true;
  result.BoundObjective = 111;
  result.Objective = 111;
  result.Placement = {4, 1, 0, 2, 3};
  const auto readResult = ParseSubproblemResult(SubproblemResultLine(result), "result");
  ASSERT_TRUE(readResult) << readResult.Message();
  EXPECT_EQ(readResult->Objective, 111);
  EXPECT_EQ(readResult->Placement, result.Placement);
  EXPECT_TRUE(readResult->Complete);
}

// Truncated, damaged, of another kind or version, or altered by hand: refused, with the file
// named and the fault said.
TEST(SplitFilesTest, DamagedPartsAreRefusedWithTheReason) {
  const std::string good = SubproblemText(SamplePart());
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct TCase {
    std::string Text;
    TSplitFault Fault;
    const char* Message;
  };
  const TCase cases[] = {
      {good.substr(0, good.size() / 2), TSplitFault::Corrupt,
       "part: not a complete JSON object (truncated or damaged)"},
      {"", TSplitFault::Corrupt, "part: not a complete JSON object (truncated or damaged)"},
      {replaced("tolvane-subproblem", "tolvane-split"), TSplitFault::OtherFormat,
       "part: not a file of kind \"tolvane-subproblem\""},
      {replaced("\"version\": 1", "\"version\": 2"), TSplitFault::OtherFormat,
       "part: version 2, this program reads version 1"},
      {replaced("\"index\": 2", "\"index\": 6"), TSplitFault::Corrupt, "part: part 6 of 5"},
      {replaced("\"index\": 2", "\"index\": \"2\""), TSplitFault::Corrupt,
       "part: \"index\" is not a whole number"},
      {replaced("\"upper_objective\": 120,", ""), TSplitFault::Corrupt,
       "part: no field \"upper_objective\""},
      // A matrix entry changed: the problem no longer matches the checksum written with it.
      {replaced("\"problem\": \"5\\n", "\"problem\": \"5\\n9 "), TSplitFault::Corrupt, ""},
  };
  for (const TCase& c : cases) {
    const auto read = ParseSubproblem(c.Text, "part");
    ASSERT_FALSE(read) << c.Message;
    EXPECT_EQ(read.Kind(), c.Fault) << c.Message;
    if (*c.Message != '\0') {
      EXPECT_EQ(read.Message(), c.Message);
    }
  }
}

// A checkpoint reads back, and one whose placement no longer has its stated length (edited by
// hand, or of another problem) is refused.
TEST(SplitFilesTest, CheckpointsReadBackAndAreChecked) {
  TCheckpoint checkpoint;
  checkpoint.Instance = testing::RandomQapInstance(5, 4, 9, true, true, false);
  checkpoint.Fixed = {{2, 2}};
  checkpoint.Placement = {0, 1, 2, 3, 4};
  checkpoint.Objective = QapObjective(checkpoint.Instance, checkpoint.Placement);
  checkpoint.BoundObjective = checkpoint.Objective - 10;
  checkpoint.Open = {{{{2, 2}, {0, 4}}, checkpoint.Objective - 10}};
  checkpoint.Nodes = 77;
  const std::string text = CheckpointText(checkpoint);
  const auto read = ParseCheckpoint(text, "ck");
  ASSERT_TRUE(read) << read.Message();
  EXPECT_EQ(read->Open.size(), 1u);
  EXPECT_EQ(read->Open[0].Fixed, checkpoint.Open[0].Fixed);
  EXPECT_EQ(read->Nodes, 77u);

  std::string edited = text;
  const std::string objective = "\"objective\":" + std::to_string(checkpoint.Objective);
  edited.replace(edited.find(objective), objective.size(),
                 "\"objective\":" + std::to_string(checkpoint.Objective - 1));
  const auto refused = ParseCheckpoint(edited, "ck");
  EXPECT_EQ(refused.Kind(), TSplitFault::Corrupt);
  EXPECT_EQ(refused.Message(), "ck: the placement's length or pins do not match it");
  EXPECT_EQ(ParseCheckpoint(SubproblemText(SamplePart()), "ck").Kind(), TSplitFault::OtherFormat);
}

TEST(SplitFilesTest, ChecksumTellsProblemsApart) {
  const TQapInstance a = testing::RandomQapInstance(6, 1, 9, true, true, false);
  TQapInstance b = a;
  b.Distances[7] += 1;
  EXPECT_EQ(QapChecksum(a), QapChecksum(a));
  EXPECT_NE(QapChecksum(a), QapChecksum(b));
  EXPECT_EQ(QapChecksum(a).size(), 16u);
}

}  // namespace
}  // namespace tolvane
