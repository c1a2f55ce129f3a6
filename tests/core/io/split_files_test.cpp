#include "io/split_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qap_test_support.h"

namespace tolvane {
namespace {

// The text with its digest made again, as after an edit by someone who knows the format: what
// is left to refuse it is the check of its fields.
std::string Resealed(const std::string& text) {
  const bool indented = text.find(",\n \"digest\"") != std::string::npos;
  const std::size_t at = text.rfind(indented ? ",\n \"digest\"" : ",\"digest\"");
  EXPECT_NE(at, std::string::npos);
  return SealedText(text.substr(0, at) + (indented ? "\n}\n" : "}"));
}

// n = 5 with element 0 pinned on position 4; level one places element 1 on each free position:
// four parts, none dropped.
TSplitManifest SampleManifest() {
  TSplitManifest manifest;
  manifest.Instance = testing::RandomQapInstance(5, 3, 9, true, true, false);
  manifest.Checksum = QapChecksum(manifest.Instance);
  manifest.Size = 5;
  manifest.Depth = 1;
  manifest.Fixed = {{0, 4}};
  manifest.Placement = {4, 2, 0, 1, 3};
  manifest.UpperObjective = QapObjective(manifest.Instance, manifest.Placement);
  manifest.RootBoundObjective = 80;
  manifest.Order = {1};
  for (int position = 0; position < 4; ++position) {
    manifest.Parts.push_back(
        {"part-0000" + std::to_string(position + 1) + ".json", {{0, 4}, {1, position}}, 90});
  }
  return manifest;
}

TSubproblem SamplePart() {
  TSubproblem part;
  part.Index = 2;
  part.Count = 5;
  part.Instance = testing::RandomQapInstance(5, 3, 9, true, true, false);
  part.Split = "0123456789abcdef";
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

  const TSplitManifest manifest = SampleManifest();
  const auto readManifest = ParseManifest(ManifestText(manifest), "manifest");
  ASSERT_TRUE(readManifest) << readManifest.Message();
  EXPECT_EQ(readManifest->Placement, manifest.Placement);
  EXPECT_EQ(readManifest->Order, manifest.Order);
  EXPECT_EQ(readManifest->Parts[1].File, "part-00002.json");
  EXPECT_EQ(readManifest->Parts[1].Fixed, manifest.Parts[1].Fixed);
  EXPECT_EQ(readManifest->Parts[1].BoundObjective, 90);
  EXPECT_EQ(SplitIdentity(*readManifest), SplitIdentity(manifest));

  TSubproblemResult result;
  result.Checksum = manifest.Checksum;
  result.Split = SplitIdentity(manifest);
  result.Index = 2;
  result.Count = 5;
  result.Fixed = {{0, 4}, {1, 1}};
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
  EXPECT_EQ(readResult->Fixed, result.Fixed);
  EXPECT_EQ(readResult->Split, result.Split);
}

// Truncated, damaged, of another kind or version, or altered by hand: refused, with the file
// named and the fault said.
TEST(SplitFilesTest, DamagedPartsAreRefusedWithTheReason) {
  const std::string good = SubproblemText(SamplePart());
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const auto replaced = [&](const std::string& from, const std::string& to) {
    return Resealed(edited(from, to));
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
      {replaced("\"version\": 2", "\"version\": 1"), TSplitFault::OtherFormat,
       "part: version 1, this program reads version 2 (make the file again with this program)"},
      // One changed digit, a bound raised by hand, the checksum taken away.
      {edited("\"bound_objective\": 97", "\"bound_objective\": 197"), TSplitFault::Corrupt,
       "part: damaged or edited: its content does not match its checksum"},
      {edited("\"index\": 2", "\"index\": 3"), TSplitFault::Corrupt,
       "part: damaged or edited: its content does not match its checksum"},
      {edited(",\n \"digest\"", ",\n \"digests\""), TSplitFault::Corrupt,
       "part: no checksum of its content at its end"},
      {replaced("\"split\": \"0123456789abcdef\"", "\"split\": \"x\""), TSplitFault::Corrupt,
       "part: \"split\" is not 16 hex digits"},
      // Brackets past any depth the files have, refused before they are parsed.
      {std::string(100000, '['), TSplitFault::Corrupt,
       "part: not a file of the split: its JSON nests deeper than 8 levels"},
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

TCheckpoint SampleCheckpoint() {
  TCheckpoint checkpoint;
  checkpoint.Instance = testing::RandomQapInstance(5, 4, 9, true, true, false);
  checkpoint.Fixed = {{2, 2}};
  checkpoint.Placement = {0, 1, 2, 3, 4};
  checkpoint.Objective = QapObjective(checkpoint.Instance, checkpoint.Placement);
  checkpoint.BoundObjective = checkpoint.Objective - 10;
  checkpoint.Open = {{{{2, 2}, {0, 4}}, checkpoint.Objective - 10},
                     {{{2, 2}, {0, 3}}, checkpoint.Objective - 4}};
  checkpoint.Nodes = 77;
  return checkpoint;
}

// A checkpoint reads back; one a proof cannot go on from soundly is refused with the reason,
// whether a bit flipped (the digest) or its fields were edited consistently.
TEST(SplitFilesTest, CheckpointsReadBackAndAreChecked) {
  const TCheckpoint checkpoint = SampleCheckpoint();
  const std::string text = CheckpointText(checkpoint);
  const auto read = ParseCheckpoint(text, "ck");
  ASSERT_TRUE(read) << read.Message();
  ASSERT_EQ(read->Open.size(), 2u);
  EXPECT_EQ(read->Open[1].Fixed, checkpoint.Open[1].Fixed);
  EXPECT_EQ(read->Open[1].BoundObjective, checkpoint.Open[1].BoundObjective);
  EXPECT_EQ(read->Nodes, 77u);

  const std::string bound = "\"bound_objective\":" + std::to_string(checkpoint.BoundObjective);
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string copy = text;
    const auto at = copy.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return copy.replace(at, from.size(), to);
  };
  const auto with = [](auto change) {
    TCheckpoint changed = SampleCheckpoint();
    change(changed);
    return CheckpointText(changed);
  };
  struct TCase {
    std::string Text;
    const char* Message;
  };
  const TCase cases[] = {
      {edited(bound, "\"bound_objective\":" + std::to_string(checkpoint.BoundObjective + 9000)),
       "ck: damaged or edited: its content does not match its checksum"},
      {Resealed(edited("\"objective\":" + std::to_string(checkpoint.Objective),
                       "\"objective\":" + std::to_string(checkpoint.Objective - 1))),
       "ck: the placement's length or pins do not match it"},
      {with([](TCheckpoint& c) { c.BoundObjective = c.Objective + 1; }),
       "ck: its bound lies above its best placement's objective"},
      {with([](TCheckpoint& c) { c.Open.clear(); }),
       "ck: no subtree is open, yet its bound lies below its best placement's objective"},
      {with([](TCheckpoint& c) {
         c.Open[1].Fixed = {{0, 3}};
       }),
       "ck: open subtree 2 does not keep the pins"},
      {with([](TCheckpoint& c) {
         c.Open[1].Fixed = {{0, 4}, {2, 2}};
       }),
       "ck: open subtree 2 is open twice"},
      {with([](TCheckpoint& c) {
         c.Open[1].Fixed = {{2, 2}, {0, 7}};
       }),
       "ck: \"open\": fixed pair 1:8: position 8 is outside 1 .. 5"},
  };
  for (const TCase& c : cases) {
    const auto refused = ParseCheckpoint(c.Text, "ck");
    ASSERT_FALSE(refused) << c.Message;
    EXPECT_EQ(refused.Kind(), TSplitFault::Corrupt) << c.Message;
    EXPECT_EQ(refused.Message(), c.Message);
  }
  // A proven checkpoint has nothing open and its bound at the objective.
  EXPECT_TRUE(ParseCheckpoint(with([](TCheckpoint& c) {
                                c.Open.clear();
                                c.BoundObjective = c.Objective;
                              }),
                              "ck"));
  EXPECT_EQ(ParseCheckpoint(SubproblemText(SamplePart()), "ck").Kind(), TSplitFault::OtherFormat);
}

// The manifest is read only when its parts and dropped nodes are the leaves of a tree that
// holds every placement keeping the pins, and its placement has the length it states.
TEST(SplitFilesTest, ManifestsThatDoNotCoverTheTreeAreRefused) {
  struct TCase {
    void (*Change)(TSplitManifest&);
    const char* Message;  // "" for a manifest read
  };
  const TCase cases[] = {
      {[](TSplitManifest&) {}, ""},
      // Part 3 dropped instead, with a bound at the best placement.
      {[](TSplitManifest& m) {
         m.Dropped.push_back({m.Parts[2].Fixed, m.UpperObjective});
         m.Parts.erase(m.Parts.begin() + 2);
       },
       ""},
      {[](TSplitManifest& m) { m.Parts.pop_back(); },
       "manifest: the split's tree leaves a node uncovered"},
      {[](TSplitManifest& m) { m.Parts[3].Fixed = m.Parts[0].Fixed; },
       "manifest: part 4 stands twice in the split's tree"},
      {[](TSplitManifest& m) {
         m.Parts[3].Fixed = {{0, 4}, {2, 3}};
       },
       "manifest: part 4 is not a node of the split's tree"},
      {[](TSplitManifest& m) {
         m.Parts[3].Fixed = {{0, 2}, {1, 3}};
       },
       "manifest: part 4 is not a node of the split's tree"},
      {[](TSplitManifest& m) {
         m.Parts[3].Fixed = {{0, 4}};
       },
       "manifest: part 4 is not at the split's depth"},
      {[](TSplitManifest& m) {
         m.Dropped.push_back({{{0, 4}}, m.UpperObjective});
       },
       "manifest: a node of the split lies below another"},
      {[](TSplitManifest& m) {
         m.Dropped.push_back({m.Parts[2].Fixed, m.UpperObjective - 1});
         m.Parts.erase(m.Parts.begin() + 2);
       },
       "manifest: dropped node 1's bound lies below the best placement's objective"},
      {[](TSplitManifest& m) { m.UpperObjective -= 100; },
       "manifest: the placement's length or pins do not match it"},
      {[](TSplitManifest& m) { m.Order = {0}; },
       "manifest: \"order\" holds an item twice, a pinned one or one outside 1 .. 5"},
  };
  for (const TCase& c : cases) {
    TSplitManifest manifest = SampleManifest();
    c.Change(manifest);
    const auto read = ParseManifest(ManifestText(manifest), "manifest");
    if (*c.Message == '\0') {
      EXPECT_TRUE(read) << read.Message();
    } else {
      ASSERT_FALSE(read) << c.Message;
      EXPECT_EQ(read.Message(), c.Message);
    }
  }
  // The identity names the part list: a manifest with another one is not the split it says.
  TSplitManifest manifest = SampleManifest();
  const std::string text = ManifestText(manifest);
  manifest.Parts[0].BoundObjective += 1;
  const std::string identity = "\"split\": \"" + SplitIdentity(SampleManifest()) + "\"";
  std::string forged = ManifestText(manifest);
  forged.replace(forged.find("\"split\": \""), identity.size(), identity);
  EXPECT_EQ(ParseManifest(Resealed(forged), "manifest").Message(),
            "manifest: \"split\" is not the identity of the split it describes");
}

TSubproblemResult SampleResult(const TSplitManifest& manifest, int index) {
  TSubproblemResult result;
  result.Checksum = manifest.Checksum;
  result.Split = SplitIdentity(manifest);
  result.Index = index;
  result.Count = static_cast<int>(manifest.Parts.size());
  result.Fixed = manifest.Parts[static_cast<std::size_t>(index - 1)].Fixed;
  result.UpperObjective = manifest.UpperObjective;
  result.PartBoundObjective = manifest.Parts[static_cast<std::size_t>(index - 1)].BoundObjective;
  result.Complete = true;
  result.BoundObjective = manifest.UpperObjective;
  return result;
}

// merge claims an optimum only for a placement it checked, with every part done below the
// claimed length; it refuses results of another problem, split or part, and lists every part
// not done.
TEST(SplitFilesTest, MergeProvesOnlyWhatItChecks) {
  const TSplitManifest manifest = SampleManifest();
  const std::int64_t best = manifest.UpperObjective;
  std::vector<int> better = manifest.Placement;  // another placement keeping part 3's pins
  better = {4, 2, 1, 0, 3};
  const std::int64_t betterObjective = QapObjective(manifest.Instance, better);

  struct TCase {
    const char* What;
    void (*Change)(std::vector<TSubproblemResult>&);
    bool Proven;
    const char* Refusal;  // "" when every result is taken
  };
  const TCase cases[] = {
      {"all done", [](std::vector<TSubproblemResult>&) {}, true, ""},
      {"a cut-off below the best",
       [](std::vector<TSubproblemResult>& r) { r[1].UpperObjective = r[1].BoundObjective = 10; },
       false, ""},
      {"a part not complete", [](std::vector<TSubproblemResult>& r) { r[2].Complete = false; },
       false, ""},
      {"a part missing", [](std::vector<TSubproblemResult>& r) { r.erase(r.begin() + 3); }, false,
       ""},
      {"another split", [](std::vector<TSubproblemResult>& r) { r[0].Split = "00000000000000ff"; },
       false, "r1: from another split of the problem than the manifest"},
      {"another part's pins", [](std::vector<TSubproblemResult>& r) { r[0].Fixed = r[1].Fixed; },
       false, "r1: its pins are not those of part 1"},
      {"proved from a raised bound",
       [](std::vector<TSubproblemResult>& r) { r[1].PartBoundObjective += 2; }, false,
       "r2: proved from another bound than part 2's in the manifest"},
      {"another problem",
       [](std::vector<TSubproblemResult>& r) { r[2].Checksum = "00000000000000ff"; }, false,
       "r3: made from another problem than the files before it"},
      {"a cut-off above the split's",
       [](std::vector<TSubproblemResult>& r) { r[2].UpperObjective += 2; }, false,
       "r3: searched below L "},
      {"a placement of 3 elements",
       [](std::vector<TSubproblemResult>& r) {
         r[0].Objective = 1;
         r[0].Placement = {4, 0, 1};
       },
       false, "r1: its placement has 3 elements, the problem 5"},
      {"an objective that is not the placement's",
       [](std::vector<TSubproblemResult>& r) {
         r[0].Objective = 1;
         r[0].Placement = {4, 0, 1, 2, 3};
       },
       false, "r1: its placement's length is not the stated one"},
  };
  for (const TCase& c : cases) {
    std::vector<TSubproblemResult> results;
    for (int index = 1; index <= 4; ++index) results.push_back(SampleResult(manifest, index));
    c.Change(results);
    TProofMerge merge(manifest);
    std::string refusal;
    for (const auto& result : results) {
      const auto added = merge.Add(result, "r" + std::to_string(result.Index));
      if (!added && refusal.empty()) refusal = added.Message();
    }
    EXPECT_EQ(refusal.substr(0, std::string(c.Refusal).size()), c.Refusal) << c.What;
    if (*c.Refusal != '\0') continue;
    const TMergeVerdict verdict = merge.Verdict();
    EXPECT_EQ(verdict.Proven, c.Proven) << c.What;
    EXPECT_EQ(verdict.Objective, best) << c.What;
    if (!c.Proven) {
      EXPECT_LT(verdict.BoundObjective.value_or(best), best + 1) << c.What;
      EXPECT_FALSE(verdict.Why.empty()) << c.What;
    }
  }

  // A part that found a shorter placement: it is the optimum, checked against the problem.
  std::vector<TSubproblemResult> results;
  for (int index = 1; index <= 4; ++index) results.push_back(SampleResult(manifest, index));
  if (betterObjective < best) {
    results[2].Objective = betterObjective;
    results[2].Placement = better;
    results[2].BoundObjective = betterObjective;
  }
  TProofMerge merge(manifest);
  for (const auto& result : results) ASSERT_TRUE(merge.Add(result, "r"));
  EXPECT_TRUE(merge.Verdict().Proven);
  EXPECT_EQ(merge.Verdict().Objective, std::min(best, betterObjective));

  // Every part not done is listed; without the manifest nothing is proven.
  TProofMerge partial(manifest);
  ASSERT_TRUE(partial.Add(results[1], "r"));
  EXPECT_EQ(partial.Verdict().Missing, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(partial.Verdict().Why, "3 of 4 parts not done");
  TProofMerge alone(std::nullopt);
  for (const auto& result : results) ASSERT_TRUE(alone.Add(result, "r"));
  EXPECT_FALSE(alone.Verdict().Proven);
  EXPECT_TRUE(alone.Verdict().Missing.empty());
}

// Files that cannot be read are named with the system's words; a small file costs what it
// holds.
TEST(SplitFilesTest, UnreadableFilesAreNamedInWords) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("split-files-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto missing = ReadSplitFile(folder / "none.json");
  EXPECT_EQ(missing.Message(),
            "cannot open " + (folder / "none.json").string() + ": No such file or directory");
  EXPECT_EQ(ReadSplitFile(folder).Message(), folder.string() + " is a folder");
  const std::string text = ManifestText(SampleManifest());
  std::ofstream(folder / "m.json") << text;
  const auto read = ReadSplitFile(folder / "m.json");
  ASSERT_TRUE(read) << read.Message();
  EXPECT_EQ(*read, text);
  EXPECT_LT(read->capacity(), 2 * text.size() + 64);
  std::filesystem::remove_all(folder);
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
