// What the verbs of tolvane-cli share for input and output: exit statuses, the messages of a
// usage error and of bad input, reading a problem, numbers and the one JSON writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "problem/qap_instance.h"

namespace tolvane::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;
// solve or merge ended without proving the optimum (a time limit, parts missing): the result
// so far was printed.
inline constexpr int kExitNotProven = 3;
// A fault of the program itself (an internal error), as sysexits.h's EX_SOFTWARE.
inline constexpr int kExitInternal = 70;
inline constexpr std::string_view kProgram = "tolvane-cli";

// The usage lines of every verb, printed with --help and after a usage error.
const std::string& Usage();

// Prints "tolvane-cli: message" and the usage lines to err; returns kExitUsage.
int UsageError(std::ostream& err, std::string_view message);

// Prints "tolvane-cli: message" to err (a message that names its file first); returns
// kExitBadInput.
int Refuse(std::ostream& err, std::string_view message);

// Prints "tolvane-cli: path: problem" to err; returns kExitBadInput.
int InputError(std::ostream& err, const std::filesystem::path& path, std::string_view problem);

// True when both paths name one existing file (however spelled: links, "./", another path);
// false when either does not exist.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Reads the problem at path through the core's reader, in either form and tolvane-cli's ranges.
// On failure prints the reader's one-line message to err and returns nothing.
std::optional<TQapInstance> ReadInstance(const std::filesystem::path& path, std::ostream& err);

using TJson = nlohmann::ordered_json;

// L = objective / 2 exactly, as text ("7", "3.5") and as a JSON number: whole lengths as
// integers, halves as doubles where a double holds them exactly, else as their exact digits
// (a number WriteJson writes as it is).
std::string ExactLengthNumber(std::int64_t objective);
// The objective with element i on position i.
std::int64_t IdentityObjective(const TQapInstance& instance);
TJson ExactLengthJson(std::int64_t objective);
// The binary subtype that marks such digits.
inline constexpr std::uint8_t kRawNumber = 0x4c;

// Pairs (element, position) counted from 0 as a JSON array counted from 1: [[3, 3], [2, 1]].
TJson PairsJson(const std::vector<std::pair<int, int>>& pairs);

// Writes value on one line, keys in the order they were set, with ", " and ": " between items.
void WriteJson(std::ostream& out, const TJson& value);

}  // namespace tolvane::cli
