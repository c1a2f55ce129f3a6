#include "options.h"

#include <charconv>
#include <cmath>
#include <string>

#include "run/run_control.h"

namespace tolvane::cli {
namespace {

// A whole number of at least least, or nothing.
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

// A CLI11 check from a parse function: the message says what the option takes.
template <class TParse>
CLI::Validator Takes(const std::string& what, TParse parse) {
  return CLI::Validator(
      [what, parse](std::string& text) -> std::string {
        return parse(text) ? std::string() : "takes " + what + ", not '" + text + "'";
      },
      "");
}

}  // namespace

void AddFileArguments(CLI::App& command, TFileArguments& arguments, const std::string& name) {
  command.add_option(name, arguments.Files, "problem file (data file or QAPLIB text)");
}

void AddOutputOptions(CLI::App& command, TOutputOptions& options) {
  command.add_flag("--json", options.Json, "print one JSON object instead of text");
}

void AddSecondsOption(CLI::App& command, std::optional<double>& seconds, const std::string& help) {
  command
      .add_option_function<std::string>(
          "--seconds", [&seconds](const std::string& text) { seconds = ParseSeconds(text); }, help)
      ->type_name("S")
      ->check(Takes("a number of seconds above 0 and up to 86400", ParseSeconds));
}

void AddThreadsOption(CLI::App& command, std::optional<int>& threads) {
  const auto parseThreads = [](const std::string& text) -> std::optional<int> {
    const auto count = ParseCount(text, 1);
    if (!count || *count > static_cast<std::uint64_t>(kMaxThreads)) return std::nullopt;
    return static_cast<int>(*count);
  };
  command
      .add_option_function<std::string>(
          "--threads",
          [&threads, parseThreads](const std::string& text) { threads = parseThreads(text); },
          "threads to use (default: every core the process may use)")
      ->type_name("T")
      ->check(Takes("a whole number from 1 to " + std::to_string(kMaxThreads), parseThreads));
}

void AddBudgetOptions(CLI::App& command, TBudgetOptions& options) {
  AddSecondsOption(command, options.Seconds, "time limit in seconds (default 1)");
  command
      .add_option_function<std::string>(
          "--iterations",
          [&options](const std::string& text) { options.Iterations = ParseCount(text, 1); },
          "exchanges to make instead of a time limit; the result then depends on the seed alone")
      ->type_name("N")
      ->check(
          Takes("a whole number above 0", [](const std::string& t) { return ParseCount(t, 1); }));
  command
      .add_option_function<std::string>(
          "--seed", [&options](const std::string& text) { options.Seed = *ParseCount(text, 0); },
          "seed of the search's random choices (default 1)")
      ->type_name("K")
      ->check(
          Takes("a whole number from 0", [](const std::string& t) { return ParseCount(t, 0); }));
  AddThreadsOption(command, options.Threads);
}

}  // namespace tolvane::cli
