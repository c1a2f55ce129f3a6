// What the verbs of tolvane-cli share: argument parsing, reading a problem file, output.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "work_matrices.h"

namespace tolvane::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;
inline constexpr std::string_view kProgram = "tolvane-cli";

// The usage text of every verb, printed for --help and after a usage error.
extern const char* const kUsage;

struct TParsedArgs {
  std::vector<std::string> Positional;
  std::map<std::string, std::string> Values;  // options that take a value: --to dat, --to=dat
  std::set<std::string> Flags;                // options without a value: --json
};

// Splits args into positional arguments, options with values (names in valueOptions) and flags
// (names in flagOptions). On an unknown option or a missing value sets error and returns nothing.
std::optional<TParsedArgs> ParseArgs(const std::vector<std::string>& args,
                                     const std::set<std::string>& valueOptions,
                                     const std::set<std::string>& flagOptions, std::string& error);

// Prints "tolvane-cli: message" and the usage text to err; returns kExitUsage.
int UsageError(std::ostream& err, std::string_view message);

// Prints "tolvane-cli: path: problem" to err; returns kExitBadInput.
int InputError(std::ostream& err, const std::filesystem::path& path, std::string_view problem);

// Reads a problem from a data file or from QAPLIB text, told apart by content. On failure
// returns nothing and sets error to a one-line description of the problem (without the path).
std::optional<TProblem> ReadProblemFile(const std::filesystem::path& path, std::string& error);

// A length as a JSON and text number: "7", "3.5" (lengths are whole or halves).
std::string LengthNumber(double length);

// The pairs (element, position) of a placed problem as a JSON array: [[3, 3], [2, 1]].
std::string PairsJson(const TProblem& placed);

}  // namespace tolvane::cli
