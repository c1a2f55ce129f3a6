// The verdict on a proof in parts: the results of the parts (solve --subproblem's lines) and,
// when given, the split's manifest, read and joined; an optimum is claimed only once the split
// the manifest describes has been made again from its problem and found the same.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/split_files.h"
#include "problem/result.h"

namespace tolvane {

struct TProofMergeRequest {
  std::vector<std::string> Files;  // result lines and at most one manifest, in any order
  bool Verify = false;             // make the split again even when nothing is proven
  bool NeedsManifest = false;      // refuse (NoManifest) when no manifest is among the files
};

struct TProofMergeReport {
  TMergeVerdict Verdict;
  std::optional<std::string> ManifestPath;  // when a manifest was given
  // With the manifest: the files of the parts to run again, in Verdict.Missing's order.
  std::vector<std::string> MissingFiles;
};

enum class TProofMergeFault {
  BadInput,   // a file unreadable or malformed, a result that does not belong, a split that
              // differs when made again; the message names the file
  NoManifest  // Verify or NeedsManifest without a manifest among the files
};

// Reads every file (a manifest, or result lines with blank lines skipped), joins the results
// and gives the verdict; the split is made again (its nodes, their bounds and the root's) when
// Verify is set, before anything is joined, and whenever the verdict is an optimum.
TResult<TProofMergeReport, TProofMergeFault> MergeProofParts(const TProofMergeRequest& request);

}  // namespace tolvane
