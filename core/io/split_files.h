// The files of a proof split into parts that run apart (other processes, other machines, under
// GNU parallel, Slurm or HTCondor): each part (a subproblem) as a file of its own, a manifest
// of the split, and the one-line result of each part; and the checkpoint of a long proof. All
// are JSON with a format name and a version; each names what it belongs to (the problem's
// checksum; for the split's files the split's identity, and a part's index and pins) and ends
// with a checksum of its own content ("digest"). They are refused with a one-line message when
// truncated, damaged or edited, of another format or version, or nested deeper than they ever
// are. Readers hold the text and what it describes, nothing more: a checkpoint's open subtrees
// are taken out of the JSON one by one as they are read.
//
// merge (TProofMerge) claims an optimum only from what it can check itself: the placement is
// present, keeps the pins and has the objective it states, recomputed from the manifest's
// problem; the manifest's parts, dropped and equivalent nodes cover the whole tree; every part
// is done, proved from its bound in the manifest, and each part's cut-off is at or above the
// claimed objective. The digest catches damage, not a forger who computes it again: what a
// result says of its own search (complete, its bound) is taken as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/result.h"

namespace tolvane {

enum class TSplitFault {
  Unreadable,    // the file cannot be opened or read, or is too large
  Corrupt,       // not JSON, truncated, or a field missing or out of range
  OtherFormat,   // another kind of file, or a version this program does not read
  OtherProblem,  // made from a different problem than the others given with it
};

inline constexpr int kSplitFormatVersion = 2;

// Files of the split and checkpoints above this are refused; below it a file costs what it
// holds.
inline constexpr std::size_t kMaxSplitFileBytes = std::size_t{256} << 20;

// No file of the split or checkpoint nests its JSON deeper than 5 levels; past this it is
// refused before it is parsed.
inline constexpr int kMaxSplitFileNesting = 8;

// A checksum of n and both matrices (64-bit FNV-1a, as 16 hex digits).
std::string QapChecksum(const TQapInstance& instance);

// One part: the placements that keep Fixed (the pins of the whole proof and the elements the
// split placed), of which only those below UpperObjective, the best the split found, matter.
struct TSubproblem {
  int Index = 1;  // 1 .. Count
  int Count = 1;
  std::string Split;      // SplitIdentity of the manifest
  TQapInstance Instance;  // the whole problem (the part is self-contained)
  TFixedPairs Fixed;
  std::int64_t UpperObjective = 0;  // twice L
  std::int64_t BoundObjective = 0;  // the part's bound at the split, twice L
  int Placed = 0;  // of Fixed, the elements the split placed (the rest are the proof's pins)
};

// The split: what the parts were made from, the best placement found before, and its tree
// (as TProofSplit describes it: level k places Order[k] on every free position, or, when
// Exchanged, puts every free element on position Order[k]). The reader checks that the
// placement has its objective and that parts, dropped and equivalent nodes cover the tree.
struct TSplitManifest {
  std::string Checksum;
  TQapInstance Instance;
  int Size = 0;
  int Depth = 0;
  std::int64_t UpperObjective = 0;  // of Placement
  std::vector<int> Placement;       // element i on Placement[i]
  std::int64_t RootBoundObjective = 0;
  TFixedPairs Fixed;  // the pins of the whole proof
  std::vector<int> Order;
  bool Exchanged = false;
  struct TPart {
    std::string File;  // the part's file name, in the manifest's folder
    TFixedPairs Fixed;
    std::int64_t BoundObjective = 0;
  };
  std::vector<TPart> Parts;  // Parts[k] is part k + 1
  struct TDropped {
    TFixedPairs Fixed;
    std::int64_t BoundObjective = 0;  // at or above UpperObjective
  };
  std::vector<TDropped> Dropped;
  std::vector<TFixedPairs> Equivalent;
};

// The split's identity: a digest of the problem's checksum, the depth, the pins, the best
// objective, the root's bound, the tree's order and the part list (each part's pins and
// bound), as 16 hex digits.
std::string SplitIdentity(const TSplitManifest& manifest);

// What the proof of one part found.
struct TSubproblemResult {
  std::string Checksum;
  std::string Split;  // the part's Split
  int Index = 1;
  int Count = 1;
  TFixedPairs Fixed;                      // the part's pins
  std::int64_t UpperObjective = 0;        // only placements below it were looked for
  std::int64_t PartBoundObjective = 0;    // the bound the part's file gave it at the split
  bool Complete = false;                  // the part's tree was searched to the end
  std::int64_t BoundObjective = 0;        // no placement of the part lies below it
  std::optional<std::int64_t> Objective;  // a placement below the split's best, when found
  std::vector<int> Placement;             // that placement
  std::uint64_t Nodes = 0;
  double Seconds = 0;
};

// A long proof saved on the way: the problem, the best placement, the global bound and the
// subtrees still open, from which a later run goes on.
struct TCheckpoint {
  TQapInstance Instance;
  TFixedPairs Fixed;                // the pins of the proof
  std::vector<int> Placement;       // the best placement so far
  std::int64_t Objective = 0;       // its objective, twice L
  std::int64_t BoundObjective = 0;  // no placement is shorter
  // A part's cut-off: its subtrees were pruned against it, so the proof looked only for
  // placements below it (none for a whole proof, which prunes against its own placement).
  std::optional<std::int64_t> UpperObjective;
  struct TNode {
    TFixedPairs Fixed;  // the elements the subtree's root fixes, the pins among them
    std::int64_t BoundObjective = 0;
  };
  std::vector<TNode> Open;
  std::uint64_t Nodes = 0;  // nodes evaluated by all runs so far
  double Seconds = 0;       // their time
};

std::string CheckpointText(const TCheckpoint& checkpoint);
TResult<TCheckpoint, TSplitFault> ParseCheckpoint(std::string_view text, const std::string& name);

std::string SubproblemText(const TSubproblem& part);
std::string ManifestText(const TSplitManifest& manifest);
std::string SubproblemResultLine(const TSubproblemResult& result);  // one line, no newline

// Parse what the functions above wrote; name stands for the file in messages. A checkpoint is
// also checked to be one a proof can go on from: the placement has its objective and keeps
// the pins, the bound is not above it, the open subtrees keep the pins, none twice, and an
// empty list only with the bound at the objective.
TResult<TSubproblem, TSplitFault> ParseSubproblem(std::string_view text, const std::string& name);
TResult<TSplitManifest, TSplitFault> ParseManifest(std::string_view text, const std::string& name);
TResult<TSubproblemResult, TSplitFault> ParseSubproblemResult(std::string_view text,
                                                              const std::string& name);

// The text of a file of the split (at most kMaxSplitFileBytes), or Unreadable naming it.
TResult<std::string, TSplitFault> ReadSplitFile(const std::filesystem::path& path);

// The JSON object text with its digest added as its last field; what the writers above do.
std::string SealedText(const std::string& objectText);

// What merge concludes.
struct TMergeVerdict {
  int Parts = 0;
  std::vector<int> Missing;               // parts with no complete result, by index
  std::optional<std::int64_t> Objective;  // of Placement, the best placement given
  std::vector<int> Placement;
  std::optional<std::int64_t> BoundObjective;  // unknown without the manifest and a result
                                               // for some part
  bool Proven = false;
  std::string Why;  // when not proven, in a few words
};

// Joins the results of a split's parts, with or without its manifest; an optimum is proven
// only with the manifest.
class TProofMerge {
 public:
  explicit TProofMerge(std::optional<TSplitManifest> manifest) : manifest_(std::move(manifest)) {}

  // Refuses, naming it, a result of another problem, split or part, one searched with a
  // cut-off above the split's, and one whose placement is not a permutation keeping its pins
  // with the objective it states (checked when the manifest gives the problem).
  TResult<void, TSplitFault> Add(const TSubproblemResult& result, const std::string& name);

  // Count of results added.
  std::size_t Results() const { return results_; }
  TMergeVerdict Verdict() const;

 private:
  struct TPartState {
    bool Complete = false;
    std::int64_t Lower = 0;   // no placement of the part lies below it
    std::int64_t Cutoff = 0;  // of the complete result with the highest Lower
    TFixedPairs Fixed;
  };
  std::optional<TSplitManifest> manifest_;
  std::string checksum_;
  std::string split_;
  int count_ = 0;
  std::size_t results_ = 0;
  std::vector<std::optional<TPartState>> parts_;  // by index - 1
  std::optional<std::int64_t> objective_;         // the best result placement's
  std::vector<int> placement_;
};

}  // namespace tolvane
