// Option sets that several verbs share, declared once so that each verb adds the same names
// with the same meaning and checks.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "run/run_control.h"

namespace tolvane::cli {

// A whole number of at least least, or nothing.
std::optional<std::uint64_t> ParseCount(const std::string& text, std::uint64_t least);

// A CLI11 check from a parse function: the message says what the option takes.
template <class TParse>
CLI::Validator Takes(const std::string& what, TParse parse) {
  return CLI::Validator(
      [what, parse](std::string& text) -> std::string {
        return parse(text) ? std::string() : "takes " + what + ", not '" + text + "'";
      },
      "");
}

// The problem files a verb works on (checked for their number by the verb).
struct TFileArguments {
  std::vector<std::string> Files;
};
void AddFileArguments(CLI::App& command, TFileArguments& arguments, const std::string& name);

// How results are printed.
struct TOutputOptions {
  bool Json = false;
};
void AddOutputOptions(CLI::App& command, TOutputOptions& options);

// --seconds S: a time limit above 0 and up to kMaxSeconds; help says what no value means.
void AddSecondsOption(CLI::App& command, std::optional<double>& seconds, const std::string& help);

// --every S: seconds between saves, kLeastEvery up to kMaxSeconds.
void AddEveryOption(CLI::App& command, std::optional<double>& every, const std::string& help);
inline constexpr double kLeastEvery = 0.1;

// --threads T: 1 .. kMaxThreads (the core's limit); without it, every core the process may use.
void AddThreadsOption(CLI::App& command, std::optional<int>& threads);

// The search's budget, seed and threads.
struct TBudgetOptions {
  std::optional<double> Seconds;
  std::optional<std::uint64_t> Iterations;
  std::uint64_t Seed = 1;
  std::optional<int> Threads;
};
void AddBudgetOptions(CLI::App& command, TBudgetOptions& options);

// --fix E:P[,E:P...]: elements pinned to positions, counted from 1; the option may be given
// more than once. Its form and pins given twice are checked here; FixedPairsFitError checks
// them against a problem's size.
void AddFixOption(CLI::App& command, TFixedPairs& fixed);

// The problem at path, read as every verb reads it, with the pins checked against its size.
// Nothing when either fails, after the message; status then holds the exit status (kExitBadInput
// for the file, kExitUsage naming the file for a pin outside it).
std::optional<TQapInstance> ReadPinnedInstance(const std::string& path, const TFixedPairs& fixed,
                                               std::ostream& err, int& status);

// A length L as written by the tool ("289", "246.5", "-3"; halves only) as its objective,
// twice L, exactly; nothing for any other text.
std::optional<std::int64_t> ParseLengthObjective(const std::string& text);

// Longest --seconds: a day.
inline constexpr double kMaxSeconds = kSecondsPerDay;

}  // namespace tolvane::cli
