#include "cli_support.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "data_file.h"
#include "qaplib_text.h"

namespace tolvane::cli {

const char* const kUsage =
    "usage: tolvane-cli place FILE [--json]\n"
    "       tolvane-cli convert IN OUT [--to dat|qaplib]\n"
    "       tolvane-cli improve FILE [--seconds S | --iterations N] [--seed K] [--json]\n"
    "       tolvane-cli bound FILE [--json]\n";

namespace {

// A text problem for 50 elements with 5-digit entries is about 30 KB; far larger input is
// refused rather than read whole.
constexpr std::uintmax_t kMaxTextBytes = 16u << 20;
constexpr std::size_t kSniffBytes = 4096;

std::string DataFileProblem(const TLoadResult& result) {
  switch (result.Outcome) {
    case TLoadOutcome::Loaded:
    case TLoadOutcome::Declined:
      return {};
    case TLoadOutcome::OpenFailed:
      return "cannot open: " + result.Message;
    case TLoadOutcome::CountUnreadable:
      return "file too short: no element count (" + result.Message + ")";
    case TLoadOutcome::CountOutOfRange:
      return "not a valid data file: " + result.Message;
    case TLoadOutcome::EntryUnreadable:
      return "file too short for its " + std::to_string(result.StoredGridSize - 1) +
             " elements (needs " + std::to_string(DataFileSize(result.StoredGridSize - 1)) +
             " bytes): " + result.Message;
  }
  return "unknown load outcome";
}

}  // namespace

std::optional<TParsedArgs> ParseArgs(const std::vector<std::string>& args,
                                     const std::set<std::string>& valueOptions,
                                     const std::set<std::string>& flagOptions, std::string& error) {
  TParsedArgs parsed;
  bool optionsEnded = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (optionsEnded || arg.size() < 2 || arg.rfind("--", 0) != 0) {
      parsed.Positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    if (valueOptions.count(name) != 0) {
      if (eq != std::string::npos) {
        parsed.Values[name] = arg.substr(eq + 1);
      } else if (k + 1 < args.size()) {
        parsed.Values[name] = args[++k];
      } else {
        error = "option " + name + " needs a value";
        return std::nullopt;
      }
    } else if (flagOptions.count(name) != 0 && eq == std::string::npos) {
      parsed.Flags.insert(name);
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  return parsed;
}

int UsageError(std::ostream& err, std::string_view message) {
  err << kProgram << ": " << message << "\n" << kUsage;
  return kExitUsage;
}

int InputError(std::ostream& err, const std::filesystem::path& path, std::string_view problem) {
  err << kProgram << ": " << path.string() << ": " << problem << "\n";
  return kExitBadInput;
}

std::optional<TProblem> ReadProblemFile(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) {
    error = "is a directory";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open: " + std::generic_category().message(errno);
    return std::nullopt;
  }
  std::string head(kSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    error = "cannot read: " + std::generic_category().message(errno);
    return std::nullopt;
  }

  // Every data file has 0 as its second byte (the element count is below 256); text never
  // holds a 0 byte.
  const bool dataFile = head.size() < 2 || head[1] == '\0' || !LooksLikeText(head);
  if (!dataFile) {
    if (std::filesystem::is_regular_file(status) &&
        std::filesystem::file_size(path, ec) > kMaxTextBytes) {
      error = "too large for a problem in text form";
      return std::nullopt;
    }
    std::string text = head;
    if (!in.eof()) {
      text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) {
        error = "cannot read: " + std::generic_category().message(errno);
        return std::nullopt;
      }
    }
    std::string parseError;
    auto problem = ParseQaplibText(text, parseError);
    if (!problem) error = "not a valid problem: " + parseError;
    return problem;
  }

  TProblem problem;
  const TLoadResult result = LoadDataFile(
      problem, path, [](std::uint16_t) { return true; }, [] {});
  if (result.Outcome != TLoadOutcome::Loaded) {
    error = DataFileProblem(result);
    return std::nullopt;
  }
  return problem;
}

std::string LengthNumber(double length) {
  // Lengths are exact multiples of 0.5 far below 2^53, so twice the length is a whole number.
  const auto twice = static_cast<long long>(std::llround(length * 2));
  std::string text = std::to_string(twice / 2);
  if (twice % 2 != 0) text += ".5";
  return text;
}

std::string PairsJson(const TProblem& placed) {
  std::string json = "[";
  for (int k = 1; k <= placed.ElementCount(); ++k) {
    if (k > 1) json += ", ";
    json += "[" + std::to_string(placed.MatrixC[k].Id) + ", " +
            std::to_string(placed.MatrixD[k].Id) + "]";
  }
  return json + "]";
}

}  // namespace tolvane::cli
