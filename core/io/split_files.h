// The files of a proof split into parts that run apart (other processes, other machines, under
// GNU parallel, Slurm or HTCondor): each part (a subproblem) as a file of its own, a manifest
// of the split, and the one-line result of each part. All are JSON with a format name and a
// version, carry a checksum of the problem's matrices so that parts of different problems are
// never mixed, and are refused with a one-line message when truncated, corrupted, of another
// format or version, or of another problem.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

inline constexpr int kSplitFormatVersion = 1;

// A checksum of n and both matrices (64-bit FNV-1a, as 16 hex digits).
std::string QapChecksum(const TQapInstance& instance);

// One part: the placements that keep Fixed (the pins of the whole proof and the elements the
// split placed), of which only those below UpperObjective, the best the split found, matter.
struct TSubproblem {
  int Index = 1;  // 1 .. Count
  int Count = 1;
  TQapInstance Instance;  // the whole problem (the part is self-contained)
  TFixedPairs Fixed;
  std::int64_t UpperObjective = 0;  // twice L
  std::int64_t BoundObjective = 0;  // the part's bound at the split, twice L
  int Placed = 0;  // of Fixed, the elements the split placed (the rest are the proof's pins)
};

// The split: what the parts were made from and the best placement found before.
struct TSplitManifest {
  std::string Checksum;
  int Size = 0;
  int Depth = 0;
  std::int64_t UpperObjective = 0;  // of Placement
  std::vector<int> Placement;       // element i on Placement[i]
  std::int64_t RootBoundObjective = 0;
  TFixedPairs Fixed;  // the pins of the whole proof
  struct TPart {
    std::string File;  // the part's file name, in the manifest's folder
    std::int64_t BoundObjective = 0;
  };
  std::vector<TPart> Parts;  // Parts[k] is part k + 1
};

// What the proof of one part found.
struct TSubproblemResult {
  std::string Checksum;
  int Index = 1;
  int Count = 1;
  std::int64_t UpperObjective = 0;        // only placements below it were looked for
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

// Parse what the functions above wrote; name stands for the file in messages.
TResult<TSubproblem, TSplitFault> ParseSubproblem(std::string_view text, const std::string& name);
TResult<TSplitManifest, TSplitFault> ParseManifest(std::string_view text, const std::string& name);
TResult<TSubproblemResult, TSplitFault> ParseSubproblemResult(std::string_view text,
                                                              const std::string& name);

// The text of a file of the split (at most 64 MiB), or Unreadable naming it.
TResult<std::string, TSplitFault> ReadSplitFile(const std::filesystem::path& path);

}  // namespace tolvane
