#include "usecases/part_proof.h"

#include <algorithm>

#include "exact/qap_exact.h"
#include "io/atomic_file.h"
#include "problem/placement.h"

namespace tolvane {

std::int64_t PartCutOff(const TSubproblem& part, std::optional<std::int64_t> upper) {
  return upper ? std::min(part.UpperObjective, *upper) : part.UpperObjective;
}

TResult<TSubproblemResult, TProblemFault> ProveSplitPart(const TSubproblem& part,
                                                         const TPartProofRequest& request,
                                                         const std::optional<TCheckpoint>& resume,
                                                         TRunControl& run) {
  // Checked and formed once for every step of the proof.
  const auto problem = CheckQapProblem(part.Instance, part.Fixed);
  if (!problem) return problem.Failure();
  // A resumed part goes on pruning against the cut-off its subtrees were pruned against.
  const std::int64_t upper =
      resume && resume->UpperObjective
          ? std::min(PartCutOff(part, request.UpperObjective), *resume->UpperObjective)
          : PartCutOff(part, request.UpperObjective);
  // The proof so far, in the form of a checkpoint: the best placement (the start, keeping the
  // part's pins, until one below the cut-off is found), the bound and the open subtrees.
  TCheckpoint state;
  if (resume) {
    state = *resume;
  } else {
    state.Instance = part.Instance;
    state.Fixed = part.Fixed;
    state.Placement = WithFixedPairs(OrderPlacement(part.Instance).Placement, part.Fixed);
    state.Objective = QapObjective(part.Instance, state.Placement);
    state.BoundObjective = std::min(part.BoundObjective, state.Objective);
    state.UpperObjective = upper;
  }
  const bool saving = !request.Checkpoint.empty();
  bool fresh = !resume;
  bool complete = false;
  std::int64_t bound = state.BoundObjective;
  while (true) {
    TQapExactOptions options;
    options.Threads = request.Threads;
    options.Fixed = part.Fixed;
    options.UpperObjective = upper;
    options.BoundObjective = state.BoundObjective;
    options.SplitPlaced = part.Placed;
    options.KeepOpenNodes = saving;
    if (!fresh) {
      for (const auto& node : state.Open)
        options.StartNodes.push_back({node.Fixed, node.BoundObjective});
    }
    TRunControl stage = run.Stage(saving ? request.Every : TRunControl::kNoLimit);
    const auto step = SolveQapExact(*problem, state.Placement, options, stage);
    if (!step) return step.Failure();
    fresh = false;
    state.Placement = step->Placement;
    state.Objective = step->Objective;
    bound = std::max(state.BoundObjective, step->BoundObjective);
    state.BoundObjective = std::min(bound, state.Objective);
    state.Open.clear();
    for (const auto& node : step->OpenNodes)
      state.Open.push_back({node.Fixed, node.BoundObjective});
    state.Nodes += step->Nodes;
    state.Seconds += step->Seconds;
    complete = !step->Cancelled && !step->TimedOut;
    if (complete) break;
    if (saving) {
      if (const TSaveResult saved = WriteFileAtomically(request.Checkpoint, CheckpointText(state));
          !saved) {
        // The proof goes on; the next save tries again.
        if (request.SaveFailed) {
          request.SaveFailed(request.Checkpoint +
                             ": cannot save the checkpoint: " + saved.Failure().Detail);
        }
      }
    }
    if (run.ShouldEnd()) break;
  }

  TSubproblemResult result;
  result.Checksum = QapChecksum(part.Instance);
  result.Split = part.Split;
  result.Fixed = part.Fixed;
  result.Index = part.Index;
  result.Count = part.Count;
  result.UpperObjective = upper;
  result.PartBoundObjective = part.BoundObjective;
  result.Complete = complete;
  result.BoundObjective = std::min(bound, upper);
  if (state.Objective < upper) {
    result.Objective = state.Objective;
    result.Placement = state.Placement;
  }
  result.Nodes = state.Nodes;
  result.Seconds = state.Seconds;
  return result;
}

}  // namespace tolvane
