// A proof split into parts to run apart (solve --split): the short search for a good
// placement, then the parts of the proof below it written as FOLDER/part-NNNNN.json beside the
// manifest FOLDER/manifest.json, each atomically.
#pragma once

#include <cstdint>
#include <string>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/result.h"
#include "run/run_control.h"
#include "usecases/case_fault.h"

namespace tolvane {

struct TProofSplitRequest {
  std::string ProblemPath;  // names the problem in a refusal
  TFixedPairs Fixed;
  int Depth = 0;       // levels of the tree placed in the parts
  std::string Folder;  // made when missing
};

struct TProofSplitReport {
  std::size_t Parts = 0;
  std::uint64_t Dropped = 0;        // nodes whose bound reached the search's placement
  std::uint64_t Equivalent = 0;     // nodes left out as mirror images of others
  std::int64_t UpperObjective = 0;  // twice L of the search's placement, the parts' cut-off
  std::int64_t RootBoundObjective = 0;
  std::string ManifestPath;
};

// The search (kSearchIterationsPerElement exchanges per element from the ordering rule's
// placement, keeping the pins; run's stop ends it early), the split below its placement and the
// files. Fails (Problem) as the bound, the search and the split do, (Files) when the folder
// cannot be made or a file written.
TResult<TProofSplitReport, TCaseFault> SplitProofIntoFiles(const TQapInstance& instance,
                                                           const TProofSplitRequest& request,
                                                           TRunControl& run);

}  // namespace tolvane
