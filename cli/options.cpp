#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>

#include "cli_output.h"
#include "run/run_control.h"

namespace tolvane::cli {
std::optional<std::uint64_t> ParseCount(const std::string& text, std::uint64_t least) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < least) return std::nullopt;
  return value;
}

namespace {

// Why text is no number of seconds above least (or from least, when included) up to kMaxSeconds,
// in words; empty when it is one. NaN and the infinities are refused as not numbers.
std::string SecondsFault(const std::string& text, double least, bool included) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) return text + " is not a finite number";
  if (ec != std::errc() || end != text.data() + text.size() || std::isnan(value)) {
    return text + " is not a number";
  }
  if (!std::isfinite(value)) return text + " is not a finite number";
  if (value < least || (value == least && !included) || value > kMaxSeconds) {
    std::ostringstream range;
    range << "takes a number of seconds " << (included ? "from " : "above ") << least
          << " and up to " << kMaxSeconds << ", not '" << text << "'";
    return range.str();
  }
  return {};
}

std::optional<double> ParseSeconds(const std::string& text) {
  if (!SecondsFault(text, 0, false).empty()) return std::nullopt;
  return std::stod(text);
}

// "E:P[,E:P...]" with E and P whole numbers from 1, as pairs counted from 0; nothing when
// the text has another form.
std::optional<TFixedPairs> ParseFixedPairs(const std::string& text) {
  TFixedPairs pairs;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = std::min(text.find(',', begin), text.size());
    const std::string pair = text.substr(begin, end - begin);
    const std::size_t colon = pair.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const auto element = ParseCount(pair.substr(0, colon), 1);
    const auto position = ParseCount(pair.substr(colon + 1), 1);
    constexpr std::uint64_t kLargest = 1u << 30;
    if (!element || !position || *element > kLargest || *position > kLargest) return std::nullopt;
    pairs.push_back({static_cast<int>(*element) - 1, static_cast<int>(*position) - 1});
    if (end == text.size()) return pairs;
    begin = end + 1;
  }
}

}  // namespace

std::optional<std::int64_t> ParseLengthObjective(const std::string& text) {
  std::string whole = text;
  int half = 0;
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) {
    const std::string fraction = text.substr(dot + 1);
    if (fraction == "5") {
      half = 1;
    } else if (fraction != "0") {
      return std::nullopt;
    }
    whole = text.substr(0, dot);
  }
  std::int64_t value = 0;
  const char* begin = whole.data();
  const char* end = whole.data() + whole.size();
  const auto [stop, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || stop != end || whole.empty() || whole == "-") return std::nullopt;
  constexpr std::int64_t kLimit = std::int64_t{1} << 61;
  if (value > kLimit || value < -kLimit) return std::nullopt;
  return 2 * value + (whole.front() == '-' ? -half : half);
}

void AddFixOption(CLI::App& command, TFixedPairs& fixed) {
  command
      .add_option_function<std::vector<std::string>>(
          "--fix",
          [&fixed](const std::vector<std::string>& texts) {
            fixed.clear();
            for (const std::string& text : texts) {
              const TFixedPairs pairs = *ParseFixedPairs(text);
              fixed.insert(fixed.end(), pairs.begin(), pairs.end());
            }
            // Pins given twice are an error whatever the problem (its size is not known yet,
            // so the check takes the least size that holds every pair).
            int size = 0;
            for (const TFixedPair& pair : fixed) {
              size = std::max({size, pair.Element + 1, pair.Position + 1});
            }
            const auto checked = CheckFixedPairs(fixed, size);
            if (!checked) throw CLI::ValidationError("--fix", checked.Message());
          },
          "pin element E to position P (counted from 1); several pairs separated by commas")
      ->type_name("E:P[,E:P...]")
      ->expected(1)
      ->allow_extra_args(false)
      ->take_all()
      ->check(Takes("pairs E:P of whole numbers from 1, separated by commas", ParseFixedPairs));
}

std::optional<TQapInstance> ReadPinnedInstance(const std::string& path, const TFixedPairs& fixed,
                                               std::ostream& err, int& status) {
  auto instance = ReadInstance(path, err);
  if (!instance) {
    status = kExitBadInput;
    return std::nullopt;
  }
  if (const auto checked = CheckFixedPairs(fixed, instance->Size); !checked) {
    status = UsageError(err, "--fix: " + path + ": " + checked.Message());
    return std::nullopt;
  }
  return instance;
}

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
      ->check(CLI::Validator([](std::string& text) { return SecondsFault(text, 0, false); }, ""));
}

void AddEveryOption(CLI::App& command, std::optional<double>& every, const std::string& help) {
  command
      .add_option_function<std::string>(
          "--every", [&every](const std::string& text) { every = std::stod(text); }, help)
      ->type_name("S")
      ->check(CLI::Validator(
          [](std::string& text) { return SecondsFault(text, kLeastEvery, true); }, ""));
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
