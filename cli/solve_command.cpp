// solve: the search's placement proven optimal by the exact branch and bound, or the best
// placement found with a lower bound when the time runs out or Ctrl-C stops it.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bound/lower_bound.h"
#include "cli_output.h"
#include "commands.h"
#include "exact/search_then_prove.h"
#include "options.h"
#include "placement_report.h"
#include "problem/placement.h"
#include "problem/qap_instance.h"
#include "run/run_control.h"
#include "search_terminal.h"

namespace tolvane::cli {
namespace {

struct TSolveOptions {
  TFileArguments Input;
  // Without --seconds the proof runs until it is complete (or Ctrl-C stops it).
  std::optional<double> Seconds;
  std::optional<int> Threads;
  TFixedPairs Fixed;
  bool Quiet = false;
  TOutputOptions Output;
};

// The search, then the proof, under one run control: the status line shows both, Ctrl-C stops
// either with the best placement and the honest bound so far.
TSearchThenProveRun Prove(const TQapInstance& instance, const std::vector<int>& start,
                          const TSolveOptions& options, std::ostream& err) {
  TStatusLine status(err, !options.Quiet && IsTerminal(err), TStatusLimits{options.Seconds, {}});
  TRunControl run(options.Seconds.value_or(TRunControl::kNoLimit),
                  [&status, &run](const TRunProgress& progress) {
                    status.Update(progress);
                    if (TInterruptGuard::Requested()) run.RequestStop();
                  });
  TSearchThenProveOptions prove;
  prove.Threads = options.Threads;
  prove.Fixed = options.Fixed;
  const TInterruptGuard interrupt;
  TSearchThenProveRun result = SearchThenProve(instance, start, prove, run);
  status.Clear();
  return result;
}

TPlacementReport Report(const TQapInstance& instance, const std::vector<int>& start,
                        const TFixedPairs& fixed, const TSearchThenProveResult& result) {
  TPlacementReport report;
  report.Size = instance.Size;
  report.Fixed = fixed;
  report.InitialObjective = IdentityObjective(instance);
  report.OrderedObjective = QapObjective(instance, start);
  report.SearchedObjective = result.SearchObjective;
  report.Placement = result.Placement;
  report.FinalObjective = result.Objective;
  report.BoundObjective = result.BoundObjective;
  report.Proven = result.Proven;
  if (!result.Proven) {
    report.NotProvenWhy = result.Cancelled  ? "stopped"
                          : result.TimedOut ? "time limit reached"
                                            : "";
  }
  report.Iterations = result.Iterations;
  report.Nodes = result.Nodes;
  report.Seconds = result.Seconds;
  report.Seed = TSearchThenProveOptions{}.Seed;
  return report;
}

int RunSolve(const TSolveOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Input.Files.size() != 1) return UsageError(err, "solve takes one FILE");
  const std::string& path = options.Input.Files.front();
  const auto instance = ReadInstance(path, err);
  if (!instance) return kExitBadInput;
  if (const auto error = FixedPairsFitError(options.Fixed, instance->Size, path, err)) {
    return *error;
  }
  // The ordering rule's placement with the pins applied after it: where the search starts.
  const std::vector<int> start = WithFixedPairs(OrderPlacement(*instance).Placement, options.Fixed);
  const TSearchThenProveRun result = Prove(*instance, start, options, err);
  if (!result) return InputError(err, path, "solve failed: " + result.Message());
  TPlacementReport report = Report(*instance, start, options.Fixed, *result);
  // The proof's bound where it rose above the root's (the same call SearchThenProve makes).
  const auto root = QapLowerBound(*instance, TBoundMethod::Best, options.Fixed);
  if (!root) return InputError(err, path, "solve failed: " + root.Message());
  report.BoundMethod =
      result->BoundObjective > root->Objective ? "proof" : BoundMethodName(root->Method);
  if (options.Output.Json) {
    WriteJson(out, ReportJson(report));
  } else {
    WriteReportText(out, report);
  }
  return kExitOk;
}

}  // namespace

TCommand AddSolveCommand(CLI::App& tool) {
  auto options = std::make_shared<TSolveOptions>();
  CLI::App* command = tool.add_subcommand(
      "solve", "Prove the search's placement optimal by branch and bound, or bound how far it is");
  AddFileArguments(*command, options->Input, "FILE");
  AddSecondsOption(*command, options->Seconds,
                   "time limit in seconds (default: until the proof is complete)");
  AddThreadsOption(*command, options->Threads);
  AddFixOption(*command, options->Fixed);
  command->add_flag("--quiet", options->Quiet, "no status line on the terminal");
  AddOutputOptions(*command, options->Output);
  return {command,
          [options](std::ostream& out, std::ostream& err) { return RunSolve(*options, out, err); }};
}

}  // namespace tolvane::cli
