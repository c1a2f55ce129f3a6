// improve: the search for a shorter placement, from the ordering rule's, with the lower bound.
// Its steps: the options, the start placement, the search, the output; for each file given.
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "bound/bound_beside.h"
#include "bound/lower_bound.h"
#include "cli_output.h"
#include "commands.h"
#include "exact/search_then_prove.h"
#include "io/atomic_file.h"
#include "options.h"
#include "placement_report.h"
#include "problem/placement.h"
#include "problem/qap_instance.h"
#include "run/run_control.h"
#include "search/qap_search.h"
#include "search_terminal.h"

namespace tolvane::cli {
namespace {

struct TImproveOptions {
  TFileArguments Input;
  TBudgetOptions Budget;
  TFixedPairs Fixed;
  TOutputOptions Output;
  std::string Solution;  // --sln FILE
  bool Quiet = false;
};

// The search's options from the command line's.
TQapSearchOptions SearchOptions(const TBudgetOptions& budget) {
  TQapSearchOptions options;
  if (budget.Iterations) options.Iterations = *budget.Iterations;
  options.Seed = budget.Seed;
  options.Threads = ThreadCount(budget.Threads);
  return options;
}

// The search from the ordering rule's placement, ending early at the bound (a placement as
// short as the bound is optimal). On a terminal a status line shows how it goes; a signal
// (through the TInterruptGuard tolvane-cli holds) ends it with the best placement so far.
TResult<TPlacementReport, TProblemFault> Improve(const TQapInstance& instance,
                                                 const TImproveOptions& given, std::ostream& err,
                                                 bool statusLine) {
  const TBudgetOptions& budget = given.Budget;
  const auto bound = QapLowerBound(instance, TBoundMethod::Best, given.Fixed);
  if (!bound) return bound.Failure();
  // The ordering rule's placement with the pins applied after it: where the search starts.
  const std::vector<int> start = WithFixedPairs(OrderPlacement(instance).Placement, given.Fixed);
  TQapSearchOptions options = SearchOptions(budget);
  options.Fixed = given.Fixed;
  options.TargetObjective = bound->Objective;
  options.BoundObjective = bound->Objective;
  // An iteration budget alone, or a time limit (1 s unless given).
  const double seconds = budget.Iterations ? TRunControl::kNoLimit : budget.Seconds.value_or(1.0);
  TStatusLine status(
      err, statusLine,
      TStatusLimits{budget.Iterations ? std::nullopt : std::optional(seconds), budget.Iterations});
  TRunControl run(seconds, [&status, &run](const TRunProgress& progress) {
    status.Update(progress);
    if (TInterruptGuard::Requested()) run.RequestStop();
  });
  const TSignalStops stops(run);
  TPlacementReport report;
  report.Size = instance.Size;
  report.Fixed = given.Fixed;
  report.InitialObjective = IdentityObjective(instance);
  report.OrderedObjective = QapObjective(instance, start);
  report.Seed = options.Seed;
  // So few free elements are proven sooner than any search ends.
  if (ProvenAtOnce(instance, given.Fixed)) {
    const auto proof = ProveAtOnce(instance, start, given.Fixed, run);
    status.Clear();
    if (!proof) return proof.Failure();
    report.Placement = proof->Placement;
    report.FinalObjective = proof->Objective;
    report.BoundObjective = proof->BoundObjective;
    report.BoundMethod =
        proof->BoundObjective > bound->Objective ? "proof" : BoundMethodName(bound->Method);
    report.Seconds = proof->Seconds;
    return report;
  }
  // With a time limit the rising bounds work beside the search (an iteration
  // budget keeps the result a function of the seed alone, so it goes without).
  std::optional<TBoundBeside> beside;
  if (!budget.Iterations) {
    const auto share =
        TBoundBeside::ShareBesideSearch(options.Threads, seconds, instance, given.Fixed);
    options.Threads = share.SearchThreads;
    beside.emplace(instance, given.Fixed, *bound, share.BoundSeconds, TBesidePriority::Equal,
                   share.BoundThreads);
    options.RisingBound = &beside->Rising();
  }
  const auto found = ImproveQapPlacement(instance, start, options, run);
  status.Clear();
  if (!found) return found.Failure();
  const TLowerBound reached = beside ? beside->Finish() : *bound;
  report.Placement = found->Placement;
  report.FinalObjective = found->Objective;
  report.BoundObjective = reached.Objective;
  report.BoundMethod = BoundMethodName(reached.Method);
  report.Iterations = found->Iterations;
  report.Seconds = found->Seconds;
  return report;
}

// One file: read, search, print, and write the solution file when asked. The exit status.
int ImproveFile(const TImproveOptions& options, const std::string& path, std::ostream& out,
                std::ostream& err) {
  int status = kExitOk;
  const auto instance = ReadPinnedInstance(path, options.Fixed, err, status);
  if (!instance) return status;
  // The status line only on a terminal: the tool's own standard error, when it is one.
  const bool statusLine = !options.Quiet && IsTerminal(err);
  const auto report = Improve(*instance, options, err, statusLine);
  if (!report) return InputError(err, path, "search failed: " + report.Message());
  if (options.Output.Json) {
    WriteJson(out, ReportJson(*report));
  } else {
    WriteReportText(out, *report);
  }
  out.flush();
  if (!options.Solution.empty()) {
    const TSaveResult saved = WriteFileAtomically(
        options.Solution, QaplibSolutionText(report->FinalObjective, report->Placement));
    if (!saved) {
      return InputError(err, options.Solution,
                        "cannot write the solution: " + saved.Failure().Detail);
    }
  }
  return kExitOk;
}

int RunImprove(const TImproveOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Input.Files.empty()) return UsageError(err, "improve takes one FILE or more");
  if (options.Budget.Seconds && options.Budget.Iterations) {
    return UsageError(err, "give either --seconds or --iterations, not both");
  }
  if (!options.Solution.empty() && options.Input.Files.size() != 1) {
    return UsageError(err, "--sln needs exactly one FILE");
  }
  if (SameFile(options.Solution, options.Input.Files.front())) {
    return UsageError(err, "--sln " + options.Solution + " names the problem file");
  }
  // Every file in turn (a bad one is reported and the others still run); a signal ends the
  // current search, whose result is printed, and skips the files after it.
  int status = kExitOk;
  for (const std::string& path : options.Input.Files) {
    if (TInterruptGuard::Requested()) break;
    const int fileStatus = ImproveFile(options, path, out, err);
    if (fileStatus != kExitOk) status = fileStatus;
  }
  return status;
}

}  // namespace

TCommand AddImproveCommand(CLI::App& tool) {
  auto options = std::make_shared<TImproveOptions>();
  CLI::App* command = tool.add_subcommand(
      "improve", "Improve the ordering rule's placement by a search; print it with a lower bound");
  AddFileArguments(*command, options->Input, "FILE");
  AddBudgetOptions(*command, options->Budget);
  AddFixOption(*command, options->Fixed);
  AddOutputOptions(*command, options->Output);
  command
      ->add_option("--sln", options->Solution,
                   "also write the result to this file in QAPLIB's solution form")
      ->type_name("FILE");
  command->add_flag("--quiet", options->Quiet, "no status line on the terminal");
  return {command, [options](std::ostream& out, std::ostream& err) {
            return RunImprove(*options, out, err);
          }};
}

}  // namespace tolvane::cli
