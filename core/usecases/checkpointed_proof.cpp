#include "usecases/checkpointed_proof.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "bound/lower_bound.h"
#include "exact/qap_exact.h"
#include "exact/search_then_prove.h"
#include "io/atomic_file.h"
#include "problem/placement.h"

namespace tolvane {

TResult<TCheckpoint, TProblemFault> StartCheckpointedProof(const TQapInstance& instance,
                                                           const TFixedPairs& fixed,
                                                           TRunControl& run) {
  const auto problem = CheckQapProblem(instance, fixed);
  if (!problem) return problem.Failure();
  const auto root = QapObjectiveLowerBound(*problem);
  if (!root) return root.Failure();
  TRunControl stage = run.Stage(run.RemainingSeconds() / 2);
  const auto found = SearchBeforeProof(*problem, OrderPlacement(instance).Placement, *root,
                                       TSearchThenProveOptions{}.Seed, stage);
  if (!found) return found.Failure();
  TCheckpoint checkpoint;
  checkpoint.Instance = instance;
  checkpoint.Fixed = fixed;
  checkpoint.Placement = found->Placement;
  checkpoint.Objective = found->Objective;
  checkpoint.BoundObjective = std::min(*root, found->Objective);
  checkpoint.Open.push_back({fixed, checkpoint.BoundObjective});
  checkpoint.Seconds = found->Seconds;
  return checkpoint;
}

TResult<TCheckpointedProofReport, TCaseFault> ContinueCheckpointedProof(
    TCheckpoint checkpoint, const TCheckpointedProofRequest& request, TRunControl& run) {
  TCheckpointedProofReport report;
  // A failed save does not end the proof: it is told and tried again at the next interval.
  const auto save = [&] {
    const TSaveResult written = WriteFileAtomically(request.Checkpoint, CheckpointText(checkpoint));
    if (!written && request.SaveFailed) {
      request.SaveFailed(request.Checkpoint +
                         ": cannot save the checkpoint: " + written.Failure().Detail +
                         " (the proof goes on; the next save tries again)");
    }
    report.Saved = static_cast<bool>(written);
  };
  // A crash before the first interval leaves a file to resume from.
  save();
  bool proven = checkpoint.Open.empty() || checkpoint.BoundObjective >= checkpoint.Objective;
  // Checked and formed once for every interval's proof.
  std::optional<TCheckedQapProblem> problem;
  while (!proven) {
    if (!problem) {
      auto checked = CheckQapProblem(checkpoint.Instance, checkpoint.Fixed);
      if (!checked) {
        return {TCaseFault::Problem,
                request.Checkpoint + ": the proof failed: " + checked.Message()};
      }
      problem = std::move(*checked);
    }
    TQapExactOptions options;
    options.Threads = request.Threads;
    options.Fixed = checkpoint.Fixed;
    options.BoundObjective = checkpoint.BoundObjective;
    options.KeepOpenNodes = true;
    for (const auto& node : checkpoint.Open)
      options.StartNodes.push_back({node.Fixed, node.BoundObjective});
    TRunControl stage = run.Stage(request.Every);
    const auto step = SolveQapExact(*problem, checkpoint.Placement, options, stage);
    if (!step) {
      return {TCaseFault::Problem, request.Checkpoint + ": the proof failed: " + step.Message()};
    }
    checkpoint.Placement = step->Placement;
    checkpoint.Objective = step->Objective;
    checkpoint.BoundObjective = std::max(checkpoint.BoundObjective, step->BoundObjective);
    checkpoint.Open.clear();
    for (const auto& node : step->OpenNodes)
      checkpoint.Open.push_back({node.Fixed, node.BoundObjective});
    checkpoint.Nodes += step->Nodes;
    checkpoint.Seconds += step->Seconds;
    proven = step->Proven;
    save();
    if (proven) break;
    report.Stopped = run.StopRequested();
    report.TimedOut = run.TimeUp();
    if (report.Stopped || report.TimedOut) break;
  }
  report.Proven = proven;
  report.Proof = std::move(checkpoint);
  return report;
}

}  // namespace tolvane
