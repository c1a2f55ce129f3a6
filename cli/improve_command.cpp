// improve: the search for a shorter placement, from the ordering rule's, with the lower bound.
// Its steps: the options, the start placement, the search, the output.
#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_output.h"
#include "commands.h"
#include "lower_bound.h"
#include "options.h"
#include "placement.h"
#include "qap_instance.h"
#include "qap_search.h"

namespace tolvane::cli {
namespace {

struct TImproveOptions {
  TFileArguments Input;
  TBudgetOptions Budget;
  TOutputOptions Output;
};

// What improve found for one problem.
struct TImproveOutcome {
  int Size = 0;
  TPlacementLengths Start;  // L initial and the ordering rule's L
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
  return options;
}

// The search from the ordering rule's placement, ending early at the bound (a placement as
// short as the bound is optimal).
TImproveOutcome Improve(const TQapInstance& instance, TQapSearchOptions options) {
  TImproveOutcome outcome;
  outcome.Size = instance.Size;
  const TOrderedPlacement start = OrderPlacement(instance);
  outcome.Start = start.Lengths;
  outcome.Bound = QapLowerBound(instance);
  outcome.Seed = options.Seed;
  options.TargetLength = outcome.Bound;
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
  json["l_initial"] = LengthJson(outcome.Start.LInitial);
  json["l_ordered"] = LengthJson(outcome.Start.LFinal);
  json["l_final"] = LengthJson(outcome.Search.Length);
  json["pairs"] = PairsJson(ElementOrderPairs(outcome.Search.Placement));
  json["lower_bound"] = LengthJson(outcome.Bound);
  json["optimal"] = outcome.Search.Length <= outcome.Bound;
  json["iterations"] = outcome.Search.Iterations;
  json["seconds"] = std::round(outcome.Search.Seconds * 1000) / 1000;
  json["seed"] = outcome.Seed;
  return json;
}

void WriteOutcomeText(std::ostream& out, const TImproveOutcome& outcome) {
  out << "Elements: " << outcome.Size << "\n";
  out << "L initial: " << LengthNumber(outcome.Start.LInitial) << "\n";
  out << "L ordered: " << LengthNumber(outcome.Start.LFinal) << "\n";
  out << "Element  Position\n";
  for (const auto& [element, position] : ElementOrderPairs(outcome.Search.Placement)) {
    out << std::setw(7) << element + 1 << "  " << std::setw(8) << position + 1 << "\n";
  }
  out << "L final: " << LengthNumber(outcome.Search.Length) << "\n";
  out << "Lower bound: " << LengthNumber(outcome.Bound)
      << BoundNote(outcome.Search.Length, outcome.Bound) << "\n";
  out << "Iterations: " << outcome.Search.Iterations << "\n";
  out << "Seconds: " << SecondsNumber(outcome.Search.Seconds) << "\n";
}

int RunImprove(const TImproveOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Input.Files.size() != 1) return UsageError(err, "improve takes one FILE");
  if (options.Budget.Seconds && options.Budget.Iterations) {
    return UsageError(err, "give either --seconds or --iterations, not both");
  }
  const std::string& path = options.Input.Files.front();
  const auto instance = ReadInstance(path, err);
  if (!instance) return kExitBadInput;
  TImproveOutcome outcome;
  try {
    outcome = Improve(*instance, SearchOptions(options.Budget));
  } catch (const std::exception& error) {
    return InputError(err, path, std::string("search failed: ") + error.what());
  }
  if (options.Output.Json) {
    WriteJson(out, OutcomeJson(outcome));
  } else {
    WriteOutcomeText(out, outcome);
  }
  return kExitOk;
}

}  // namespace

TCommand AddImproveCommand(CLI::App& tool) {
  auto options = std::make_shared<TImproveOptions>();
  CLI::App* command = tool.add_subcommand(
      "improve", "Improve the ordering rule's placement by a search; print it with a lower bound");
  AddFileArguments(*command, options->Input, "FILE");
  AddBudgetOptions(*command, options->Budget);
  AddOutputOptions(*command, options->Output);
  return {command, [options](std::ostream& out, std::ostream& err) {
            return RunImprove(*options, out, err);
          }};
}

}  // namespace tolvane::cli
