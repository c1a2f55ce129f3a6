// improve and bound: the search for a shorter placement and the lower bound on L.
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_support.h"
#include "commands.h"
#include "lower_bound.h"
#include "placement.h"
#include "qap_instance.h"
#include "qap_search.h"
#include "search_terminal.h"

namespace tolvane::cli {
namespace {

constexpr double kMaxSeconds = 24 * 60 * 60;

// A whole number of at least `least` from text, or nothing.
std::optional<std::uint64_t> ParseCount(const std::string& text, std::uint64_t least) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < least) return std::nullopt;
  return value;
}

std::optional<double> ParseSeconds(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value <= 0 || value > kMaxSeconds) {
    return std::nullopt;
  }
  return value;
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

}  // namespace

int RunImproveCommand(const TArgs& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--seconds", "--iterations", "--seed", "--threads"},
                                {"--json", "--quiet"}, error);
  if (!parsed) return UsageError(err, error);
  if (parsed->Positional.size() != 1) return UsageError(err, "improve takes one FILE");
  const auto& values = parsed->Values;
  TQapSearchOptions options;
  if (values.count("--seconds") != 0 && values.count("--iterations") != 0) {
    return UsageError(err, "give either --seconds or --iterations, not both");
  }
  if (values.count("--seconds") != 0) {
    const auto seconds = ParseSeconds(values.at("--seconds"));
    if (!seconds) {
      return UsageError(err, "--seconds takes a number of seconds above 0 and up to 86400, not '" +
                                 values.at("--seconds") + "'");
    }
    options.Seconds = *seconds;
  }
  if (values.count("--iterations") != 0) {
    const auto iterations = ParseCount(values.at("--iterations"), 1);
    if (!iterations) {
      return UsageError(err, "--iterations takes a whole number above 0, not '" +
                                 values.at("--iterations") + "'");
    }
    options.Iterations = *iterations;
  }
  if (values.count("--seed") != 0) {
    const auto seed = ParseCount(values.at("--seed"), 0);
    if (!seed) {
      return UsageError(err,
                        "--seed takes a whole number from 0, not '" + values.at("--seed") + "'");
    }
    options.Seed = *seed;
  }
  options.Threads = UsableCores();
  if (values.count("--threads") != 0) {
    const auto threads = ParseCount(values.at("--threads"), 1);
    if (!threads || *threads > 1024) {
      return UsageError(err, "--threads takes a whole number from 1 to 1024, not '" +
                                 values.at("--threads") + "'");
    }
    options.Threads = static_cast<int>(*threads);
  }
  const std::string& path = parsed->Positional.front();

  auto problem = ReadProblemFile(path, error);
  if (!problem) return InputError(err, path, error);
  const TQapInstance instance = QapInstanceFromProblem(*problem);
  const int n = instance.Size;
  const TPlacementLengths lengths = RunPlacement(*problem);
  // The ordering rule's pairs as the search's start: element MatrixC[k].Id on position
  // MatrixD[k].Id, both counted from 1.
  std::vector<int> start(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    start[static_cast<std::size_t>(problem->MatrixC[k].Id - 1)] = problem->MatrixD[k].Id - 1;
  }
  const double bound = QapLowerBound(instance);
  // A placement as short as the bound is optimal: the search ends there.
  options.TargetLength = bound;
  const TInterruptGuard interrupt;
  TStatusLine status(
      err, &err == &std::cerr && isatty(STDERR_FILENO) != 0 && parsed->Flags.count("--quiet") == 0,
      options, QapObjectiveLowerBound(instance));
  options.Progress = [&](const TQapProgress& progress) {
    status.Update(progress);
    return !TInterruptGuard::Requested();
  };
  TQapSearchResult result;
  try {
    result = ImproveQapPlacement(instance, start, options);
    status.Clear();
  } catch (const std::exception& error) {
    return InputError(err, path, std::string("search failed: ") + error.what());
  }

  std::string pairs = "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) pairs += ", ";
    pairs += "[" + std::to_string(i + 1) + ", " +
             std::to_string(result.Placement[static_cast<std::size_t>(i)] + 1) + "]";
  }
  pairs += "]";

  if (parsed->Flags.count("--json") != 0) {
    out << "{\"n\": " << n << ", \"l_initial\": " << LengthNumber(lengths.LInitial)
        << ", \"l_ordered\": " << LengthNumber(lengths.LFinal)
        << ", \"l_final\": " << LengthNumber(result.Length) << ", \"pairs\": " << pairs
        << ", \"lower_bound\": " << LengthNumber(bound)
        << ", \"optimal\": " << (result.Length <= bound ? "true" : "false")
        << ", \"iterations\": " << result.Iterations
        << ", \"seconds\": " << SecondsNumber(result.Seconds) << ", \"seed\": " << options.Seed
        << "}\n";
    return kExitOk;
  }
  out << "Elements: " << n << "\n";
  out << "L initial: " << LengthNumber(lengths.LInitial) << "\n";
  out << "L ordered: " << LengthNumber(lengths.LFinal) << "\n";
  out << "Element  Position\n";
  for (int i = 0; i < n; ++i) {
    out << std::setw(7) << i + 1 << "  " << std::setw(8)
        << result.Placement[static_cast<std::size_t>(i)] + 1 << "\n";
  }
  out << "L final: " << LengthNumber(result.Length) << "\n";
  out << "Lower bound: " << LengthNumber(bound) << BoundNote(result.Length, bound) << "\n";
  out << "Iterations: " << result.Iterations << "\n";
  out << "Seconds: " << SecondsNumber(result.Seconds) << "\n";
  return kExitOk;
}

int RunBoundCommand(const TArgs& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {}, {"--json"}, error);
  if (!parsed) return UsageError(err, error);
  if (parsed->Positional.size() != 1) return UsageError(err, "bound takes one FILE");
  const std::string& path = parsed->Positional.front();
  const auto problem = ReadProblemFile(path, error);
  if (!problem) return InputError(err, path, error);
  const TQapInstance instance = QapInstanceFromProblem(*problem);
  const double bound = QapLowerBound(instance);
  if (parsed->Flags.count("--json") != 0) {
    out << "{\"n\": " << instance.Size << ", \"lower_bound\": " << LengthNumber(bound) << "}\n";
    return kExitOk;
  }
  out << "Elements: " << instance.Size << "\n";
  out << "Lower bound: " << LengthNumber(bound) << "\n";
  return kExitOk;
}

}  // namespace tolvane::cli
