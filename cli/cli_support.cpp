#include "cli_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>

#include "data_file.h"
#include "file_io.h"
#include "problem_reader.h"

namespace tolvane::cli {

const char* const kUsage =
    "usage: tolvane-cli place FILE [--json]\n"
    "       tolvane-cli convert IN OUT [--to dat|qaplib]\n"
    "       tolvane-cli improve FILE [--seconds S | --iterations N] [--seed K] [--json]\n"
    "       tolvane-cli bound FILE [--json]\n";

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
  const TReadResult read = tolvane::ReadProblemFile(path);
  if (!read) {
    error = read.Message().substr(path.string().size() + 2);
    return std::nullopt;
  }
  auto problem = ProblemFromInstance(read->Instance);
  if (!problem) {
    error = problem.Message();
    return std::nullopt;
  }
  return std::move(*problem);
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
