// One part of a proof in parts (solve --subproblem): the proof below the part's cut-off of the
// placements that keep its pins, optionally saved as it goes and gone on with from that save.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "io/split_files.h"
#include "problem/result.h"
#include "run/run_control.h"

namespace tolvane {

struct TPartProofRequest {
  std::optional<std::int64_t> UpperObjective;  // a cut-off to use when below the part's own
  std::optional<int> Threads;                  // the proof's; every usable core when not given
  std::string Checkpoint;  // saved there every Every seconds and when it stops; none when empty
  double Every = 60;
  // Told of a save that failed, in a line naming the file (the proof goes on).
  std::function<void(const std::string&)> SaveFailed;
};

// The objective below which the part looks: its own cut-off, or upper when lower.
std::int64_t PartCutOff(const TSubproblem& part, std::optional<std::int64_t> upper);

// Proves the part under run, from resume when given (its checkpoint of an earlier run, pruned
// against the cut-off kept there); Complete in the result when neither the stop flag nor the
// time limit ended it. Fails as the proof does.
TResult<TSubproblemResult, TProblemFault> ProveSplitPart(const TSubproblem& part,
                                                         const TPartProofRequest& request,
                                                         const std::optional<TCheckpoint>& resume,
                                                         TRunControl& run);

}  // namespace tolvane
