// improve: the search for a shorter placement, from the ordering rule's, with the lower bound.
// Its steps: the options, the start placement, the search, the output; for each file given.
#include <memory>
#include <optional>
#include <string>

#include "cli_output.h"
#include "commands.h"
#include "io/atomic_file.h"
#include "options.h"
#include "placement_report.h"
#include "problem/placement.h"
#include "problem/qap_instance.h"
#include "run/run_control.h"
#include "search_terminal.h"
#include "usecases/search_placement.h"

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

// The search from the ordering rule's placement (the search use case), ending early at the
// bound (a placement as short as the bound is optimal). run's time limit is the whole file's,
// from before it was read. On a terminal a status line shows how it goes; a signal (through the
// TInterruptGuard tolvane-cli holds) ends it with the best placement so far.
TResult<TPlacementReport, TProblemFault> Improve(const TQapInstance& instance,
                                                 const TImproveOptions& given, TRunControl& run) {
  const TBudgetOptions& budget = given.Budget;
  TSearchRequest request;
  request.Fixed = given.Fixed;
  if (budget.Iterations) request.Iterations = *budget.Iterations;
  request.Seed = budget.Seed;
  request.Threads = ThreadCount(budget.Threads);
  // With a time limit the rising bounds work beside the search (an iteration budget keeps the
  // result a function of the seed alone, so it goes without).
  request.BoundBeside = !budget.Iterations;
  const auto found = SearchPlacement(instance, request, run);
  if (!found) return found.Failure();
  TPlacementReport report;
  report.Size = instance.Size;
  report.Fixed = given.Fixed;
  report.InitialObjective = IdentityObjective(instance);
  report.OrderedObjective = found->StartObjective;
  report.Seed = budget.Seed;
  report.Placement = found->Placement;
  report.FinalObjective = found->Objective;
  report.BoundObjective = found->BoundObjective;
  report.BoundMethod = found->BoundMethod;
  report.BoundNote = found->BoundNote;
  report.Iterations = found->Iterations;
  report.Seconds = found->Seconds;
  report.Searched = found->Searched;
  return report;
}

// One file: read, search, print, and write the solution file when asked. The exit status.
int ImproveFile(const TImproveOptions& options, const std::string& path, std::ostream& out,
                std::ostream& err) {
  // The time limit (1 s unless given; none with an iteration budget alone) counts from here.
  const TBudgetOptions& budget = options.Budget;
  const double seconds = budget.Iterations ? TRunControl::kNoLimit : budget.Seconds.value_or(1.0);
  // The status line only on a terminal (the tool's own standard error) and unless --quiet,
  // drawn against the iteration budget when one is given, else the time limit.
  TTerminalRun terminal(
      err, !options.Quiet && IsTerminal(err),
      TStatusLimits{budget.Iterations ? std::nullopt : std::optional(seconds), budget.Iterations},
      seconds);
  TRunControl& run = terminal.Run();
  int exitStatus = kExitOk;
  const auto instance = ReadPinnedInstance(path, options.Fixed, err, exitStatus);
  if (!instance) return exitStatus;
  if (TInterruptGuard::Requested()) run.RequestStop();
  const auto report = Improve(*instance, options, run);
  terminal.Status().Clear();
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
