#include "long_proof.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "bound/lower_bound.h"
#include "cli_output.h"
#include "exact/qap_exact.h"
#include "exact/search_then_prove.h"
#include "io/atomic_file.h"
#include "io/split_files.h"
#include "placement_report.h"
#include "problem/placement.h"
#include "run/run_control.h"
#include "search_terminal.h"

namespace tolvane::cli {
namespace {

int Fail(std::ostream& err, const std::string& message) { return Refuse(err, message); }

// The checkpoint before any proof: the short search's placement, the root bound and the root.
TResult<TCheckpoint, TProblemFault> Start(const TQapInstance& instance, const TFixedPairs& fixed,
                                          TRunControl& run) {
  const auto root = QapObjectiveLowerBound(instance, fixed);
  if (!root) return root.Failure();
  TRunControl stage = run.Stage(run.RemainingSeconds() / 2);
  const auto found = SearchBeforeProof(instance, OrderPlacement(instance).Placement, fixed, *root,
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

// Proves on from checkpoint, saving it at the start, every proof.Every seconds and when the run
// ends; the exit status, after printing the result. A failed save does not end the proof: it
// is reported and tried again at the next interval, and the result is printed in any case.
int Continue(TCheckpoint checkpoint, const TLongProof& proof, std::ostream& out, std::ostream& err,
             TRunControl& run, TStatusLine& status) {
  bool saved = false;  // the last save succeeded
  const auto save = [&] {
    status.Clear();
    const TSaveResult written = WriteFileAtomically(proof.Checkpoint, CheckpointText(checkpoint));
    if (!written) {
      err << kProgram << ": " << proof.Checkpoint
          << ": cannot save the checkpoint: " << written.Failure().Detail
          << " (the proof goes on; the next save tries again)\n";
    }
    saved = static_cast<bool>(written);
  };
  // A crash before the first interval leaves a file to resume from.
  save();
  bool proven = checkpoint.Open.empty() || checkpoint.BoundObjective >= checkpoint.Objective;
  bool cancelled = false;
  bool timedOut = false;
  while (!proven) {
    TQapExactOptions options;
    options.Threads = proof.Threads;
    options.Fixed = checkpoint.Fixed;
    options.BoundObjective = checkpoint.BoundObjective;
    options.KeepOpenNodes = true;
    for (const auto& node : checkpoint.Open)
      options.StartNodes.push_back({node.Fixed, node.BoundObjective});
    TRunControl stage = run.Stage(proof.Every);
    const auto step = SolveQapExact(checkpoint.Instance, checkpoint.Placement, options, stage);
    if (!step) return Fail(err, proof.Checkpoint + ": the proof failed: " + step.Message());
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
    cancelled = run.StopRequested();
    timedOut = run.TimeUp();
    if (cancelled || timedOut) break;
  }
  TPlacementReport report;
  report.Size = checkpoint.Instance.Size;
  report.Fixed = checkpoint.Fixed;
  report.InitialObjective = IdentityObjective(checkpoint.Instance);
  report.OrderedObjective =
      QapObjective(checkpoint.Instance,
                   WithFixedPairs(OrderPlacement(checkpoint.Instance).Placement, checkpoint.Fixed));
  report.Placement = checkpoint.Placement;
  report.FinalObjective = checkpoint.Objective;
  report.BoundObjective = proven ? checkpoint.Objective : checkpoint.BoundObjective;
  report.BoundMethod = "proof";
  report.Proven = proven;
  if (!proven) report.NotProvenWhy = cancelled ? "stopped" : timedOut ? "time limit reached" : "";
  report.Nodes = checkpoint.Nodes;
  report.Seconds = checkpoint.Seconds;
  if (proof.Json) {
    TJson json = ReportJson(report);
    json["checkpoint"] = proof.Checkpoint;
    json["open_subtrees"] = checkpoint.Open.size();
    WriteJson(out, json);
  } else {
    WriteReportText(out, report);
    out << "Checkpoint: " << proof.Checkpoint << " (" << checkpoint.Open.size()
        << " subtrees open)\n";
  }
  if (!saved && !proven) {
    err << kProgram << ": " << proof.Checkpoint
        << ": the proof so far could not be saved; a resume would start from an older save\n";
    return kExitBadInput;
  }
  return proven ? kExitOk : kExitNotProven;
}

// The run control of the whole command: the time limit, the status line, Ctrl+C and SIGTERM.
template <typename TBody>
int UnderRun(const TLongProof& proof, std::ostream& err, TBody body) {
  TTerminalRun terminal(err, proof.Quiet, proof.Seconds);
  return body(terminal.Run(), terminal.Status());
}

// A part's checkpoint was pruned against the part's cut-off, not against a placement it holds:
// going on from it as a whole proof would claim more than was searched.
std::string PartCheckpoint(const std::string& file) {
  return file + ": the checkpoint of a part of a split proof (solve --subproblem PART " +
         "--checkpoint " + file + " goes on from it)";
}

}  // namespace

int RunCheckpointedProof(const TQapInstance& instance, const TFixedPairs& fixed,
                         const TLongProof& proof, std::ostream& out, std::ostream& err) {
  // An existing file is never replaced unasked: a checkpoint of this very proof is gone on
  // from (a requeued batch job re-running its start command loses nothing), anything else is
  // refused unless --force says to start again.
  std::error_code error;
  if (!proof.Force && std::filesystem::exists(proof.Checkpoint, error)) {
    const auto text = ReadSplitFile(proof.Checkpoint);
    std::string why;
    if (text) {
      if (auto saved = ParseCheckpoint(*text, proof.Checkpoint); !saved) {
        why = saved.Message();
      } else if (QapChecksum(saved->Instance) != QapChecksum(instance)) {
        why = proof.Checkpoint + ": a checkpoint of another problem";
      } else if (!SameFixedPairs(saved->Fixed, fixed)) {
        why = proof.Checkpoint + ": a checkpoint of this problem with other pins (--fix)";
      } else if (saved->UpperObjective) {
        why = PartCheckpoint(proof.Checkpoint);
      } else {
        err << kProgram << ": " << proof.Checkpoint
            << ": going on from the proof saved there (--force starts again)\n";
        return UnderRun(proof, err, [&](TRunControl& run, TStatusLine& status) {
          return Continue(*saved, proof, out, err, run, status);
        });
      }
    } else {
      why = text.Message();
    }
    return Fail(err, why + "; it is left as it is (--force replaces it, --resume goes on from " +
                         "a checkpoint of its own problem)");
  }
  return UnderRun(proof, err, [&](TRunControl& run, TStatusLine& status) {
    const auto checkpoint = Start(instance, fixed, run);
    if (!checkpoint) return Fail(err, "solve failed: " + checkpoint.Message());
    return Continue(*checkpoint, proof, out, err, run, status);
  });
}

int RunResumedProof(const std::string& file, const TLongProof& proof, std::ostream& out,
                    std::ostream& err) {
  const auto text = ReadSplitFile(file);
  if (!text) return Fail(err, text.Message());
  const auto checkpoint = ParseCheckpoint(*text, file);
  if (!checkpoint) return Fail(err, checkpoint.Message());
  if (checkpoint->UpperObjective) return Fail(err, PartCheckpoint(file));
  return UnderRun(proof, err, [&](TRunControl& run, TStatusLine& status) {
    return Continue(*checkpoint, proof, out, err, run, status);
  });
}

}  // namespace tolvane::cli
