#include "long_proof.h"

#include <filesystem>
#include <system_error>

#include "cli_output.h"
#include "io/split_files.h"
#include "placement_report.h"
#include "problem/placement.h"
#include "run/run_control.h"
#include "search_terminal.h"
#include "usecases/checkpointed_proof.h"

namespace tolvane::cli {
namespace {

int Fail(std::ostream& err, const std::string& message) { return Refuse(err, message); }

// Proves on from checkpoint, saving it as it goes (a failed save is told on err); the exit
// status, after printing the result.
int Continue(TCheckpoint checkpoint, const TLongProof& proof, std::ostream& out, std::ostream& err,
             TRunControl& run, TStatusLine& status) {
  TCheckpointedProofRequest request;
  request.Checkpoint = proof.Checkpoint;
  request.Every = proof.Every;
  request.Threads = proof.Threads;
  request.SaveFailed = [&](const std::string& message) {
    status.Clear();
    err << kProgram << ": " << message << "\n";
  };
  const auto ended = ContinueCheckpointedProof(std::move(checkpoint), request, run);
  status.Clear();
  if (!ended) return Fail(err, ended.Message());
  const TCheckpoint& saved = ended->Proof;
  const bool proven = ended->Proven;
  TPlacementReport report;
  report.Size = saved.Instance.Size;
  report.Fixed = saved.Fixed;
  report.InitialObjective = IdentityObjective(saved.Instance);
  report.OrderedObjective = QapObjective(
      saved.Instance, WithFixedPairs(OrderPlacement(saved.Instance).Placement, saved.Fixed));
  report.Placement = saved.Placement;
  report.FinalObjective = saved.Objective;
  report.BoundObjective = proven ? saved.Objective : saved.BoundObjective;
  report.BoundMethod = "proof";
  report.Proven = proven;
  if (!proven) {
    report.NotProvenWhy = ended->Stopped ? "stopped" : ended->TimedOut ? "time limit reached" : "";
  }
  report.Nodes = saved.Nodes;
  report.Seconds = saved.Seconds;
  if (proof.Json) {
    TJson json = ReportJson(report);
    json["checkpoint"] = proof.Checkpoint;
    json["open_subtrees"] = saved.Open.size();
    WriteJson(out, json);
  } else {
    WriteReportText(out, report);
    out << "Checkpoint: " << proof.Checkpoint << " (" << saved.Open.size() << " subtrees open)\n";
  }
  if (!ended->Saved && !proven) {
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
    const auto checkpoint = StartCheckpointedProof(instance, fixed, run);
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
