// solve: the search's placement proven optimal by the exact branch and bound, or the best
// placement found with a lower bound when the time runs out or Ctrl-C stops it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "commands.h"
#include "lower_bound.h"
#include "placement.h"
#include "qap_exact.h"
#include "qap_instance.h"
#include "qap_search.h"
#include "status_line.h"

namespace tolvane::cli {
namespace {

// Without --seconds the proof runs until it is complete (or Ctrl-C stops it).
constexpr double kMaxSeconds = 24 * 60 * 60;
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

}  // namespace

int RunSolveCommand(const TArgs& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--seconds", "--threads"}, {"--json", "--quiet"}, error);
  if (!parsed) return UsageError(err, error);
  if (parsed->Positional.size() != 1) return UsageError(err, "solve takes one FILE");
  const auto& values = parsed->Values;
  double seconds = std::numeric_limits<double>::infinity();
  if (values.count("--seconds") != 0) {
    const auto parsedSeconds = ParseSeconds(values.at("--seconds"));
    if (!parsedSeconds) {
      return UsageError(err, "--seconds takes a number of seconds above 0 and up to 86400, not '" +
                                 values.at("--seconds") + "'");
    }
    seconds = *parsedSeconds;
  }
  int threads = 0;
  if (values.count("--threads") != 0) {
    const auto parsedThreads = ParseThreads(values.at("--threads"));
    if (!parsedThreads) {
      return UsageError(err, "--threads takes a whole number from 1 to 256, not '" +
                                 values.at("--threads") + "'");
    }
    threads = *parsedThreads;
  }
  const bool json = parsed->Flags.count("--json") != 0;
  const bool quiet = parsed->Flags.count("--quiet") != 0;
  const std::string& path = parsed->Positional.front();

  auto problem = ReadProblemFile(path, error);
  if (!problem) return InputError(err, path, error);
  const TQapInstance instance = QapInstanceFromProblem(*problem);
  const int n = instance.Size;
  const TPlacementLengths lengths = RunPlacement(*problem);
  std::vector<int> start(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    start[static_cast<std::size_t>(problem->MatrixC[k].Id - 1)] = problem->MatrixD[k].Id - 1;
  }

  TStatusLine status(err, !quiet);
  TInterruptGuard interrupt;
  TQapSearchOptions search;
  search.Iterations = kSearchIterationsPerElement * static_cast<std::uint64_t>(std::max(n, 1));
  search.TargetLength = QapLowerBound(instance);
  search.Progress = [&](const TQapProgress& progress) {
    status.Update("searching: L " + LengthNumber(progress.BestLength) + ", " +
                  Fixed(progress.Seconds, 1) + " s (Ctrl-C stops)");
    // Half the time allowed at most; the proof needs the rest.
    return !TInterruptGuard::Requested() && progress.Seconds < seconds / 2;
  };
  TQapSearchResult searched;
  TQapExactResult result;
  try {
    searched = ImproveQapPlacement(instance, start, search);
    TQapExactOptions exact;
    exact.Seconds = std::max(0.0, seconds - searched.Seconds);
    exact.Threads = threads;
    exact.Progress = [&](const TQapExactProgress& progress) {
      status.Update(StatusText(progress));
      return !TInterruptGuard::Requested();
    };
    result = SolveQapExact(instance, searched.Placement, exact);
  } catch (const std::exception& failure) {
    status.Clear();
    return InputError(err, path, std::string("solve failed: ") + failure.what());
  }
  status.Clear();
  const bool stopped = TInterruptGuard::Requested() && !result.Proven;
  const double totalSeconds = searched.Seconds + result.Seconds;

  std::string pairs = "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) pairs += ", ";
    pairs += "[" + std::to_string(i + 1) + ", " +
             std::to_string(result.Placement[static_cast<std::size_t>(i)] + 1) + "]";
  }
  pairs += "]";

  if (json) {
    out << "{\"n\": " << n << ", \"l_initial\": " << LengthNumber(lengths.LInitial)
        << ", \"l_ordered\": " << LengthNumber(lengths.LFinal)
        << ", \"l_final\": " << LengthNumber(result.Length) << ", \"pairs\": " << pairs
        << ", \"lower_bound\": " << LengthNumber(result.LowerBound)
        << ", \"optimal\": " << (result.Proven ? "true" : "false")
        << ", \"iterations\": " << searched.Iterations
        << ", \"seconds\": " << Fixed(totalSeconds, 3) << ", \"seed\": " << search.Seed
        << ", \"proven\": " << (result.Proven ? "true" : "false") << ", \"nodes\": " << result.Nodes
        << "}\n";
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

}  // namespace tolvane::cli
