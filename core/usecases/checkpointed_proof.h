// A long proof that survives: the best placement, the global bound and the open subtrees saved
// to a file at the start, at each interval and when the run ends (each save atomic), so that a
// later run goes on from the file.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "io/split_files.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/result.h"
#include "run/run_control.h"
#include "usecases/case_fault.h"

namespace tolvane {

// The checkpoint before any proof: the short search's placement (from the ordering rule's,
// keeping the pins, in at most half of run's time), the root bound and the root as the one open
// subtree. Fails as the bound and the search do.
TResult<TCheckpoint, TProblemFault> StartCheckpointedProof(const TQapInstance& instance,
                                                           const TFixedPairs& fixed,
                                                           TRunControl& run);

struct TCheckpointedProofRequest {
  std::string Checkpoint;      // the file saved to
  double Every = 60;           // seconds between saves
  std::optional<int> Threads;  // the proof's; every usable core when not given
  // Told of a save that failed, in a line naming the file (the proof goes on; the next save
  // tries again).
  std::function<void(const std::string&)> SaveFailed;
};

struct TCheckpointedProofReport {
  TCheckpoint Proof;      // where the proof stands, as last saved when Saved
  bool Proven = false;    // no placement is shorter than Proof.Placement
  bool Stopped = false;   // the run's stop flag ended it
  bool TimedOut = false;  // the run's time limit ended it
  bool Saved = false;     // the last save succeeded
};

// Proves on from checkpoint under run, saving it to request.Checkpoint at the start, every
// request.Every seconds and when the run ends. Fails (Problem, naming the checkpoint file) when
// the proof refuses the checkpoint's problem.
TResult<TCheckpointedProofReport, TCaseFault> ContinueCheckpointedProof(
    TCheckpoint checkpoint, const TCheckpointedProofRequest& request, TRunControl& run);

}  // namespace tolvane
