#include "cli_output.h"

#include <cmath>

#include "problem_reader.h"

namespace tolvane::cli {

const char* const kUsage =
    "usage: tolvane-cli place FILE [--json]\n"
    "       tolvane-cli convert IN OUT [--to dat|qaplib]\n"
    "       tolvane-cli improve FILE [--seconds S | --iterations N] [--seed K] [--json]\n"
    "       tolvane-cli solve FILE [--seconds S] [--threads T] [--json] [--quiet]\n"
    "       tolvane-cli bound FILE [--json]\n"
    "       tolvane-cli --help | COMMAND --help | --version\n";

int UsageError(std::ostream& err, std::string_view message) {
  err << kProgram << ": " << message << "\n" << kUsage;
  return kExitUsage;
}

int InputError(std::ostream& err, const std::filesystem::path& path, std::string_view problem) {
  err << kProgram << ": " << path.string() << ": " << problem << "\n";
  return kExitBadInput;
}

std::optional<TQapInstance> ReadInstance(const std::filesystem::path& path, std::ostream& err) {
  TReadResult read = ReadProblemFile(path);
  if (!read) {
    err << kProgram << ": " << read.Message() << "\n";
    return std::nullopt;
  }
  // A check that the objective of any placement stays within the integers the search and the
  // lengths use belongs here, before any verb computes with the instance.
  return std::move(read->Instance);
}

std::string LengthNumber(double length) {
  // Lengths are exact multiples of 0.5, so twice the length is a whole number.
  const auto twice = static_cast<long long>(std::llround(length * 2));
  std::string text = std::to_string(twice / 2);
  if (twice % 2 != 0) text += ".5";
  return text;
}

TJson LengthJson(double length) {
  const auto twice = static_cast<long long>(std::llround(length * 2));
  if (twice % 2 == 0) return twice / 2;
  return length;  // a half: exact in a double, printed as "3.5"
}

TJson PairsJson(const std::vector<std::pair<int, int>>& pairs) {
  TJson array = TJson::array();
  for (const auto& [element, position] : pairs) array.push_back({element + 1, position + 1});
  return array;
}

namespace {

void Write(std::ostream& out, const TJson& value) {
  if (value.is_object()) {
    out << '{';
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      if (!first) out << ", ";
      first = false;
      out << TJson(key).dump() << ": ";
      Write(out, item);
    }
    out << '}';
  } else if (value.is_array()) {
    out << '[';
    for (std::size_t k = 0; k < value.size(); ++k) {
      if (k > 0) out << ", ";
      Write(out, value[k]);
    }
    out << ']';
  } else {
    out << value.dump();
  }
}

}  // namespace

void WriteJson(std::ostream& out, const TJson& value) {
  Write(out, value);
  out << '\n';
}

}  // namespace tolvane::cli
