#include "cli_output.h"

#include <cmath>

#include "bound/lower_bound.h"
#include "io/problem_forms.h"
#include "io/problem_reader.h"
#include "problem/qap_work_form.h"

namespace tolvane::cli {

namespace {

// Names joined by between: "dat|qaplib".
std::string Joined(const std::vector<std::string>& names, const char* between) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : between) + name;
  return text;
}

}  // namespace

const std::string& Usage() {
  // The forms and the bound methods from their registries.
  static const std::string usage =
      "usage: tolvane-cli place FILE [--json]\n"
      "       tolvane-cli convert IN OUT [--to " +
      Joined(ProblemFormNames(), "|") + "]\n" +
      "       tolvane-cli improve FILE... [--seconds S | --iterations N] [--seed K] [--threads T]\n"
      "                           [--fix E:P[,E:P...]] [--sln FILE] [--quiet] [--json]\n"
      "       tolvane-cli solve FILE [--seconds S] [--threads T] [--fix E:P[,E:P...]] [--json]\n"
      "                         [--quiet]\n"
      "       tolvane-cli solve FILE --checkpoint CK [--every S] [--force] [--seconds S] ...\n"
      "       tolvane-cli solve --resume CK [--checkpoint CK2] [--every S] [--seconds S] ...\n"
      "       tolvane-cli solve FILE --split DEPTH --out DIR [--fix E:P[,E:P...]] [--json]\n"
      "       tolvane-cli solve --subproblem PART... | --subproblem MANIFEST [--parts "
      "K|FIRST-LAST]\n"
      "                         [--output FILE] [--checkpoint CK [--every S]] [--upper-bound U]\n"
      "                         [--seconds S] [--threads T] [--quiet]\n"
      "       tolvane-cli merge FILE... [--json | --missing] [--verify]\n"
      "       tolvane-cli bound FILE [--method " +
      Joined(BoundMethodNames(), "|") +
      "] [--seconds S]\n"
      "                         [--threads T] [--fix E:P[,E:P...]] [--json]\n"
      "       tolvane-cli --help | COMMAND --help | --version\n";
  return usage;
}

int UsageError(std::ostream& err, std::string_view message) {
  err << kProgram << ": " << message << "\n" << Usage();
  return kExitUsage;
}

int Refuse(std::ostream& err, std::string_view message) {
  err << kProgram << ": " << message << "\n";
  return kExitBadInput;
}

int InputError(std::ostream& err, const std::filesystem::path& path, std::string_view problem) {
  return Refuse(err, path.string() + ": " + std::string(problem));
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error))
    return std::filesystem::equivalent(a, b, error) && !error;
  // Files still to be written are one when their paths name one place.
  const auto first = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const auto second = std::filesystem::weakly_canonical(b, error);
  return !error && first == second;
}

std::optional<TQapInstance> ReadInstance(const std::filesystem::path& path, std::ostream& err) {
  TReadResult read = ReadProblemFile(path);
  if (!read) {
    err << kProgram << ": " << read.Message() << "\n";
    return std::nullopt;
  }
  // The objective of any placement, and every sum the search and the bound form, must stay
  // within the 64-bit integers they count in.
  if (const auto range = CheckQapRange(read->Instance); !range) {
    err << kProgram << ": " << path.string() << ": " << range.Message() << "\n";
    return std::nullopt;
  }
  return std::move(read->Instance);
}

std::string ExactLengthNumber(std::int64_t objective) { return QapLengthText(objective); }

std::int64_t IdentityObjective(const TQapInstance& instance) {
  std::vector<int> identity(static_cast<std::size_t>(instance.Size));
  for (int i = 0; i < instance.Size; ++i) identity[static_cast<std::size_t>(i)] = i;
  return QapObjective(instance, identity);
}

TJson ExactLengthJson(std::int64_t objective) {
  if (objective % 2 == 0) return objective / 2;
  // A half is exact in a double up to 2^53; beyond, the digits go out as they are.
  constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;
  if (objective > -kExactInDouble && objective < kExactInDouble) {
    return 0.5 * static_cast<double>(objective);
  }
  const std::string digits = QapLengthText(objective);
  return TJson::binary(std::vector<std::uint8_t>(digits.begin(), digits.end()), kRawNumber);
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
  } else if (value.is_binary() && value.get_binary().has_subtype() &&
             value.get_binary().subtype() == kRawNumber) {
    const auto& digits = value.get_binary();
    out << std::string(digits.begin(), digits.end());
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
