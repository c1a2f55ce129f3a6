// improve: the search for a shorter placement, from the ordering rule's, with the lower bound.
// Its steps: the options, the start placement, the search, the output; for each file given.
#include <unistd.h>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/atomic_file.h"
#include "cli_output.h"
#include "commands.h"
#include "bound/lower_bound.h"
#include "options.h"
#include "problem/placement.h"
#include "problem/qap_instance.h"
#include "search/qap_search.h"
#include "search_terminal.h"

namespace tolvane::cli {
namespace {

struct TImproveOptions {
  TFileArguments Input;
  TBudgetOptions Budget;
  TOutputOptions Output;
  std::string Solution;  // --sln FILE
  bool Quiet = false;
};

// What improve found for one problem.
struct TImproveOutcome {
  int Size = 0;
  std::int64_t InitialObjective = 0;  // element i on position i
  std::int64_t OrderedObjective = 0;  // the ordering rule's placement
  std::int64_t BoundObjective = 0;    // twice the lower bound on L
  double Bound = 0;
  std::uint64_t Seed = 0;
  TQapSearchResult Search;
};

// The search's options from the command line's; the checks that need more than one option.
TQapSearchOptions SearchOptions(const TBudgetOptions& budget) {
  TQapSearchOptions options;
  if (budget.Seconds) options.Seconds = *budget.Seconds;
  if (budget.Iterations) options.Iterations = *budget.Iterations;
  options.Seed = budget.Seed;
  options.Threads = budget.Threads ? *budget.Threads : UsableCores();
  return options;
}

// The search from the ordering rule's placement, ending early at the bound (a placement as
// short as the bound is optimal). On a terminal a status line shows how it goes; Ctrl+C
// (through the TInterruptGuard the caller holds) ends it with the best placement so far.
TImproveOutcome Improve(const TQapInstance& instance, TQapSearchOptions options, std::ostream& err,
                        bool statusLine) {
  TImproveOutcome outcome;
  outcome.Size = instance.Size;
  const TOrderedPlacement start = OrderPlacement(instance);
  outcome.InitialObjective = IdentityObjective(instance);
  outcome.OrderedObjective = QapObjective(instance, start.Placement);
  outcome.BoundObjective = QapObjectiveLowerBound(instance);
  outcome.Bound = 0.5 * static_cast<double>(outcome.BoundObjective);
  outcome.Seed = options.Seed;
  options.TargetLength = outcome.Bound;
  TStatusLine status(err, statusLine, options, outcome.BoundObjective);
  options.Progress = [&status](const TQapProgress& progress) {
    status.Update(progress);
    return !TInterruptGuard::Requested();
  };
  outcome.Search = ImproveQapPlacement(instance, start.Placement, options);
  return outcome;
}

std::string SecondsNumber(double seconds) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(3) << seconds;
  return text.str();
}

// How far above the optimum a length can be at most, given the bound, as text.
std::string BoundNote(double length, double bound) {
  if (length <= bound) return " (L final is optimal)";
  if (bound <= 0) return "";
  std::ostringstream text;
  text << " (L final is at most " << std::fixed << std::setprecision(2)
       << (length - bound) / bound * 100 << " % above the optimum)";
  return text.str();
}

std::vector<std::pair<int, int>> ElementOrderPairs(const std::vector<int>& placement) {
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t i = 0; i < placement.size(); ++i) {
    pairs.emplace_back(static_cast<int>(i), placement[i]);
  }
  return pairs;
}

TJson OutcomeJson(const TImproveOutcome& outcome) {
  TJson json;
  json["n"] = outcome.Size;
  json["l_initial"] = ExactLengthJson(outcome.InitialObjective);
  json["l_ordered"] = ExactLengthJson(outcome.OrderedObjective);
  json["l_final"] = ExactLengthJson(outcome.Search.Objective);
  json["pairs"] = PairsJson(ElementOrderPairs(outcome.Search.Placement));
  json["lower_bound"] = ExactLengthJson(outcome.BoundObjective);
  json["optimal"] = outcome.Search.Objective <= outcome.BoundObjective;
  json["iterations"] = outcome.Search.Iterations;
  json["seconds"] = std::round(outcome.Search.Seconds * 1000) / 1000;
  json["seed"] = outcome.Seed;
  return json;
}

void WriteOutcomeText(std::ostream& out, const TImproveOutcome& outcome) {
  out << "Elements: " << outcome.Size << "\n";
  out << "L initial: " << ExactLengthNumber(outcome.InitialObjective) << "\n";
  out << "L ordered: " << ExactLengthNumber(outcome.OrderedObjective) << "\n";
  out << "Element  Position\n";
  for (const auto& [element, position] : ElementOrderPairs(outcome.Search.Placement)) {
    out << std::setw(7) << element + 1 << "  " << std::setw(8) << position + 1 << "\n";
  }
  out << "L final: " << ExactLengthNumber(outcome.Search.Objective) << "\n";
  out << "Lower bound: " << ExactLengthNumber(outcome.BoundObjective)
      << BoundNote(outcome.Search.Length, outcome.Bound) << "\n";
  out << "Iterations: " << outcome.Search.Iterations << "\n";
  out << "Seconds: " << SecondsNumber(outcome.Search.Seconds) << "\n";
}

// One file: read, search, print, and write the solution file when asked. The exit status.
int ImproveFile(const TImproveOptions& options, const std::string& path, std::ostream& out,
                std::ostream& err) {
  const auto instance = ReadInstance(path, err);
  if (!instance) return kExitBadInput;
  // The status line only on a terminal: the tool's own standard error, when it is one.
  const bool statusLine = !options.Quiet && IsTerminal(err);
  TImproveOutcome outcome;
  try {
    outcome = Improve(*instance, SearchOptions(options.Budget), err, statusLine);
  } catch (const std::exception& error) {
    return InputError(err, path, std::string("search failed: ") + error.what());
  }
  if (options.Output.Json) {
    WriteJson(out, OutcomeJson(outcome));
  } else {
    WriteOutcomeText(out, outcome);
  }
  out.flush();
  if (!options.Solution.empty()) {
    const TSaveResult saved = WriteFileAtomically(
        options.Solution, QaplibSolutionText(outcome.Search.Objective, outcome.Search.Placement));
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
  const TInterruptGuard interrupt;
  // Every file in turn (a bad one is reported and the others still run); Ctrl+C ends the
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
