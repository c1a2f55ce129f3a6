// solve: the search's placement proven optimal by the exact branch and bound, or the best
// placement found with a lower bound when the time runs out or Ctrl-C stops it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_output.h"
#include "commands.h"
#include "bound/lower_bound.h"
#include "options.h"
#include "problem/placement.h"
#include "exact/qap_exact.h"
#include "problem/qap_instance.h"
#include "search/qap_search.h"
#include "search_terminal.h"

namespace tolvane::cli {
namespace {

constexpr int kMaxThreads = 256;
// The start is the search's placement after this many exchanges per element (a few
// hundredths of a second at 12 elements, well under a second at 50), the same every run.
constexpr std::uint64_t kSearchIterationsPerElement = 5000;

std::optional<double> ParseSeconds(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value <= 0 || value > kMaxSeconds) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> ParseThreads(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxThreads) {
    return std::nullopt;
  }
  return value;
}

// A CLI11 check from a parse function: the message says what the option takes.
template <class TParse>
CLI::Validator Takes(const std::string& what, TParse parse) {
  return CLI::Validator(
      [what, parse](std::string& text) -> std::string {
        return parse(text) ? std::string() : "takes " + what + ", not '" + text + "'";
      },
      "");
}

struct TSolveOptions {
  TFileArguments Input;
  // Without --seconds the proof runs until it is complete (or Ctrl-C stops it).
  double Seconds = std::numeric_limits<double>::infinity();
  int Threads = 0;  // every core
  bool Quiet = false;
  TOutputOptions Output;
};

std::string Fixed(double value, int digits) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(digits) << value;
  return text.str();
}

// How far the length may lie above the optimum, in percent of the bound.
std::string GapPercent(double length, double bound) {
  if (length <= bound) return "0.00";
  if (bound <= 0) return "";
  return Fixed((length - bound) / bound * 100, 2);
}

std::string StatusText(const TQapExactProgress& progress) {
  std::string text = "solving: L " + LengthNumber(progress.BestLength) + ", bound " +
                     LengthNumber(progress.LowerBound);
  const std::string gap = GapPercent(progress.BestLength, progress.LowerBound);
  if (!gap.empty()) text += ", gap " + gap + " %";
  text += ", " + std::to_string(progress.Nodes) + " nodes, " + Fixed(progress.Seconds, 1) +
          " s (Ctrl-C stops)";
  return text;
}

int RunSolve(const TSolveOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Input.Files.size() != 1) return UsageError(err, "solve takes one FILE");
  const double seconds = options.Seconds;
  const std::string& path = options.Input.Files.front();
  const auto instance = ReadInstance(path, err);
  if (!instance) return kExitBadInput;
  const int n = instance->Size;
  const TOrderedPlacement ordered = OrderPlacement(*instance);
  const TPlacementLengths& lengths = ordered.Lengths;
  const std::vector<int>& start = ordered.Placement;

  TTerminalLine status(err, !options.Quiet && IsTerminal(err));
  TInterruptGuard interrupt;
  TQapSearchOptions search;
  search.Iterations = kSearchIterationsPerElement * static_cast<std::uint64_t>(std::max(n, 1));
  search.TargetLength = QapLowerBound(*instance);
  search.Progress = [&](const TQapProgress& progress) {
    status.Update(progress.Seconds, "searching: L " + LengthNumber(progress.BestLength) + ", " +
                                        Fixed(progress.Seconds, 1) + " s (Ctrl-C stops)");
    // Half the time allowed at most; the proof needs the rest.
    return !TInterruptGuard::Requested() && progress.Seconds < seconds / 2;
  };
  TQapSearchResult searched;
  TQapExactResult result;
  try {
    searched = ImproveQapPlacement(*instance, start, search);
    TQapExactOptions exact;
    exact.Seconds = std::max(0.0, seconds - searched.Seconds);
    exact.Threads = options.Threads;
    exact.Progress = [&](const TQapExactProgress& progress) {
      status.Update(searched.Seconds + progress.Seconds, StatusText(progress));
      return !TInterruptGuard::Requested();
    };
    result = SolveQapExact(*instance, searched.Placement, exact);
  } catch (const std::exception& failure) {
    status.Clear();
    return InputError(err, path, std::string("solve failed: ") + failure.what());
  }
  status.Clear();
  const bool stopped = TInterruptGuard::Requested() && !result.Proven;
  const double totalSeconds = searched.Seconds + result.Seconds;

  if (options.Output.Json) {
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < n; ++i)
      pairs.emplace_back(i, result.Placement[static_cast<std::size_t>(i)]);
    TJson json;
    json["n"] = n;
    json["l_initial"] = LengthJson(lengths.LInitial);
    json["l_ordered"] = LengthJson(lengths.LFinal);
    json["l_final"] = LengthJson(result.Length);
    json["pairs"] = PairsJson(pairs);
    json["lower_bound"] = LengthJson(result.LowerBound);
    json["optimal"] = result.Proven;
    json["iterations"] = searched.Iterations;
    json["seconds"] = std::round(totalSeconds * 1000) / 1000;
    json["seed"] = search.Seed;
    json["proven"] = result.Proven;
    json["nodes"] = result.Nodes;
    WriteJson(out, json);
    return kExitOk;
  }
  out << "Elements: " << n << "\n";
  out << "L initial: " << LengthNumber(lengths.LInitial) << "\n";
  out << "L ordered: " << LengthNumber(lengths.LFinal) << "\n";
  out << "L searched: " << LengthNumber(searched.Length) << "\n";
  out << "Element  Position\n";
  for (int i = 0; i < n; ++i) {
    out << std::setw(7) << i + 1 << "  " << std::setw(8)
        << result.Placement[static_cast<std::size_t>(i)] + 1 << "\n";
  }
  out << "L final: " << LengthNumber(result.Length) << "\n";
  if (result.Proven) {
    out << "Optimal: proven\n";
  } else {
    const std::string why = stopped ? "stopped" : (result.TimedOut ? "time limit reached" : "");
    out << "Optimal: not proven" << (why.empty() ? "" : " (" + why + ")") << "\n";
  }
  out << "Lower bound: " << LengthNumber(result.LowerBound);
  const std::string gap = GapPercent(result.Length, result.LowerBound);
  if (!result.Proven && !gap.empty()) {
    out << " (L final is at most " << gap << " % above the optimum)";
  }
  out << "\n";
  out << "Nodes: " << result.Nodes << "\n";
  out << "Seconds: " << Fixed(totalSeconds, 3) << "\n";
  return kExitOk;
}

}  // namespace

TCommand AddSolveCommand(CLI::App& tool) {
  auto options = std::make_shared<TSolveOptions>();
  CLI::App* command = tool.add_subcommand(
      "solve", "Prove the search's placement optimal by branch and bound, or bound how far it is");
  AddFileArguments(*command, options->Input, "FILE");
  command
      ->add_option_function<std::string>(
          "--seconds",
          [options](const std::string& text) { options->Seconds = *ParseSeconds(text); },
          "time limit in seconds (default: until the proof is complete)")
      ->type_name("S")
      ->check(Takes("a number of seconds above 0 and up to 86400", ParseSeconds));
  command
      ->add_option_function<std::string>(
          "--threads",
          [options](const std::string& text) { options->Threads = *ParseThreads(text); },
          "threads to use (default: every core)")
      ->type_name("T")
      ->check(Takes("a whole number from 1 to 256", ParseThreads));
  command->add_flag("--quiet", options->Quiet, "no status line on the terminal");
  AddOutputOptions(*command, options->Output);
  return {command,
          [options](std::ostream& out, std::ostream& err) { return RunSolve(*options, out, err); }};
}

}  // namespace tolvane::cli
