// Random splits of small problems, their parts proved with random cut-offs, some parts left
// out: merge never claims an optimum that is not the brute-force one, and claims it whenever
// every part was searched below the split's best; a checkpoint made of a split's parts (they
// are an open list) is read back and proves the same optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bound/lower_bound.h"
#include "exact/proof_split.h"
#include "exact/qap_exact.h"
#include "io/split_files.h"
#include "problem/fixed_pairs.h"
#include "qap_test_support.h"
#include "run/run_control.h"

namespace tolvane {
namespace {

struct TCaseSetup {
  TQapInstance Instance;
  TFixedPairs Pins;
  int Depth = 0;
  std::vector<int> Placement;  // the split's best, keeping the pins
};

TCaseSetup RandomSetup(std::mt19937_64& random, int seed) {
  TCaseSetup setup;
  const int n = 5 + seed % 3;
  setup.Instance = testing::RandomQapInstance(n, static_cast<std::uint64_t>(seed), 9, true,
                                              seed % 2 == 0, false);
  // A grid's distances (or connections) have mirror images: the split leaves nodes out.
  if (seed % 3 == 1) {
    setup.Instance =
        testing::RandomQapInstance(6, static_cast<std::uint64_t>(seed), 9, true, true, false);
    setup.Instance.Distances = testing::GridDistances(2, 3);
    if (seed % 2) std::swap(setup.Instance.Distances, setup.Instance.Connections);
  }
  const int size = setup.Instance.Size;
  if (seed % 4 == 0)
    setup.Pins = {{static_cast<int>(random() % static_cast<std::uint64_t>(size)),
                   static_cast<int>(random() % static_cast<std::uint64_t>(size))}};
  setup.Depth = static_cast<int>(random() % 4);
  setup.Placement = testing::IdentityPlacement(size);
  std::shuffle(setup.Placement.begin(), setup.Placement.end(), random);
  setup.Placement = WithFixedPairs(setup.Placement, setup.Pins);
  return setup;
}

std::vector<int> Pinned(const TFixedPairs& pins, int n) {
  std::vector<int> pinned(static_cast<std::size_t>(n), -1);
  for (const TFixedPair& pin : pins) pinned[static_cast<std::size_t>(pin.Element)] = pin.Position;
  return pinned;
}

TEST(ProofPartsTest, MergeNeverClaimsAWrongOptimum) {
  std::mt19937_64 random(31);
  int proven = 0;
  int exchanged = 0;
  int equivalent = 0;
  int dropped = 0;
  for (int seed = 1; seed <= 60; ++seed) {
    TCaseSetup setup = RandomSetup(random, seed);
    const TQapInstance& instance = setup.Instance;
    const std::int64_t truth =
        testing::BruteForceObjective(instance, Pinned(setup.Pins, instance.Size));
    // Sometimes the optimum itself as the split's best: parts may all be dropped.
    if (seed % 5 == 0) {
      for (std::vector<int> p = testing::IdentityPlacement(instance.Size);
           std::next_permutation(p.begin(), p.end());) {
        if (KeepsFixedPairs(p, setup.Pins) && QapObjective(instance, p) == truth) {
          setup.Placement = p;
          break;
        }
      }
    }
    const std::int64_t upper = QapObjective(instance, setup.Placement);
    const auto split = SplitQapProof(instance, setup.Pins, setup.Depth, upper);
    ASSERT_TRUE(split) << split.Message();
    exchanged += split->Exchanged;
    equivalent += !split->EquivalentNodes.empty();
    dropped += !split->DroppedNodes.empty();

    TSplitManifest manifest;
    manifest.Instance = instance;
    manifest.Checksum = QapChecksum(instance);
    manifest.Size = instance.Size;
    manifest.Depth = setup.Depth;
    manifest.Fixed = setup.Pins;
    manifest.UpperObjective = upper;
    manifest.Placement = setup.Placement;
    manifest.RootBoundObjective = *QapObjectiveLowerBound(instance, setup.Pins);
    manifest.Order = split->Order;
    manifest.Exchanged = split->Exchanged;
    for (const TProofPart& part : split->Parts)
      manifest.Parts.push_back({"p", part.Fixed, part.BoundObjective});
    for (const TProofPart& node : split->DroppedNodes)
      manifest.Dropped.push_back({node.Fixed, node.BoundObjective});
    manifest.Equivalent = split->EquivalentNodes;
    const auto read = ParseManifest(ManifestText(manifest), "manifest");
    ASSERT_TRUE(read) << "seed " << seed << ": " << read.Message();

    // Each part proved (or left out, or searched below a lower cut-off only).
    bool whole = true;
    TProofMerge merge(*read);
    for (std::size_t k = 0; k < manifest.Parts.size(); ++k) {
      const int roll = static_cast<int>(random() % 10);
      if (roll == 0) {
        whole = false;
        continue;
      }
      std::int64_t cutoff = upper;
      if (roll == 1) {
        cutoff = std::min(upper, truth - 4 + static_cast<std::int64_t>(random() % 8));
        whole = whole && cutoff >= upper;
      }
      TQapExactOptions options;
      options.Threads = 1;
      options.Fixed = manifest.Parts[k].Fixed;
      options.UpperObjective = cutoff;
      options.BoundObjective = manifest.Parts[k].BoundObjective;
      TRunControl run;
      const auto proof = SolveQapExact(
          instance, WithFixedPairs(testing::IdentityPlacement(instance.Size), options.Fixed),
          options, run);
      ASSERT_TRUE(proof) << proof.Message();
      TSubproblemResult result;
      result.Checksum = manifest.Checksum;
      result.Split = SplitIdentity(manifest);
      result.Index = static_cast<int>(k + 1);
      result.Count = static_cast<int>(manifest.Parts.size());
      result.Fixed = manifest.Parts[k].Fixed;
      result.UpperObjective = cutoff;
      result.PartBoundObjective = manifest.Parts[k].BoundObjective;
      result.Complete = true;
      result.BoundObjective = std::min(proof->BoundObjective, cutoff);
      if (proof->Objective < cutoff) {
        result.Objective = proof->Objective;
        result.Placement = proof->Placement;
      }
      const auto added = merge.Add(result, "result");
      ASSERT_TRUE(added) << added.Message();
    }
    const TMergeVerdict verdict = merge.Verdict();
    ASSERT_TRUE(verdict.Objective);
    EXPECT_GE(*verdict.Objective, truth) << "seed " << seed;
    ASSERT_TRUE(verdict.BoundObjective) << "seed " << seed;
    EXPECT_LE(*verdict.BoundObjective, truth) << "seed " << seed;
    if (verdict.Proven) {
      ++proven;
      EXPECT_EQ(*verdict.Objective, truth) << "seed " << seed;
    }
    if (whole) {
      EXPECT_TRUE(verdict.Proven) << "seed " << seed << ": " << verdict.Why;
    }
  }
  // The splits took every kind of node and both orientations.
  EXPECT_GT(proven, 20);
  EXPECT_GT(exchanged, 0);
  EXPECT_GT(equivalent, 0);
  EXPECT_GT(dropped, 0);
}

TEST(ProofPartsTest, ASplitsPartsResumeAsACheckpoint) {
  std::mt19937_64 random(7);
  for (int seed = 1; seed <= 30; ++seed) {
    const TCaseSetup setup = RandomSetup(random, seed);
    const TQapInstance& instance = setup.Instance;
    const std::int64_t truth =
        testing::BruteForceObjective(instance, Pinned(setup.Pins, instance.Size));
    TCheckpoint checkpoint;
    checkpoint.Instance = instance;
    checkpoint.Fixed = setup.Pins;
    checkpoint.Placement = setup.Placement;
    checkpoint.Objective = QapObjective(instance, setup.Placement);
    const auto split = SplitQapProof(instance, setup.Pins, setup.Depth, checkpoint.Objective);
    ASSERT_TRUE(split) << split.Message();
    checkpoint.BoundObjective = checkpoint.Objective;
    for (const TProofPart& part : split->Parts) {
      checkpoint.Open.push_back({part.Fixed, part.BoundObjective});
      checkpoint.BoundObjective = std::min(checkpoint.BoundObjective, part.BoundObjective);
    }
    const auto read = ParseCheckpoint(CheckpointText(checkpoint), "ck");
    ASSERT_TRUE(read) << "seed " << seed << ": " << read.Message();
    TQapExactOptions options;
    options.Threads = 1;
    options.Fixed = read->Fixed;
    options.BoundObjective = read->BoundObjective;
    for (const auto& node : read->Open)
      options.StartNodes.push_back({node.Fixed, node.BoundObjective});
    TRunControl run;
    const auto proof = SolveQapExact(instance, read->Placement, options, run);
    ASSERT_TRUE(proof) << proof.Message();
    EXPECT_TRUE(proof->Proven || read->Open.empty()) << "seed " << seed;
    EXPECT_EQ(read->Open.empty() ? read->Objective : proof->Objective, truth) << "seed " << seed;
  }
}

}  // namespace
}  // namespace tolvane
