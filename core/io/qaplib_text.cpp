#include "io/qaplib_text.h"

#include <cstdint>
#include <utility>

namespace tolvane {
namespace {

bool IsSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

// Shortens a token for an error message, so a huge garbage token does not flood the terminal.
std::string Shown(std::string_view token) {
  constexpr std::size_t kMax = 20;
  return token.size() <= kMax ? std::string(token) : std::string(token.substr(0, kMax)) + "...";
}

// Where value index (0 is n) of a problem of n elements sits, for a message: the matrix, its
// role, the row and the column, counted from 1.
std::string Where(std::size_t index, int n) {
  if (index == 0) return "the element count";
  const auto size = static_cast<std::size_t>(n);
  std::size_t cell = index - 1;
  const bool connections = cell < size * size;
  if (!connections) cell -= size * size;
  return std::string(connections ? "matrix A (connections)" : "matrix B (distances)") + ", row " +
         std::to_string(cell / size + 1) + ", column " + std::to_string(cell % size + 1);
}

}  // namespace

bool LooksLikeText(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (!IsSpace(ch) && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

TTextResult ParseQaplibInstance(std::string_view text, const TQaplibLimits& limits) {
  const auto maxEntry = static_cast<std::uint64_t>(limits.MaxEntry);
  const std::string entryRange = " is outside 0 .. " + std::to_string(limits.MaxEntry);
  TQapInstance instance;
  std::size_t count = 0;     // values read, n included
  std::size_t expected = 0;  // known once n has been read
  std::size_t cells = 0;
  while (true) {
    std::size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    text.remove_prefix(pos);
    if (text.empty()) break;
    pos = 0;
    while (pos < text.size() && !IsSpace(text[pos])) ++pos;
    const std::string_view token = text.substr(0, pos);
    text.remove_prefix(pos);

    const std::size_t index = count;  // 0 is n
    if (index > 0 && index >= expected) {
      return {TTextFault::Invalid, "more values than the " + std::to_string(expected) +
                                       " that n = " + std::to_string(instance.Size) + " needs"};
    }
    std::uint64_t value = 0;
    bool digits = token.front() != '-' && token.front() != '+';
    bool tooLarge = false;
    for (std::size_t k = digits ? 0 : 1; k < token.size(); ++k) {
      if (token[k] < '0' || token[k] > '9') {
        digits = false;
        break;
      }
      value = value * 10 + static_cast<std::uint64_t>(token[k] - '0');
      if (value > maxEntry) tooLarge = true, value = maxEntry + 1;
    }
    const bool negative = token.front() == '-' && token.size() > 1 &&
                          token.find_first_not_of("0123456789", 1) == std::string_view::npos;
    if (!digits && !negative) {
      return {TTextFault::Invalid,
              Where(index, instance.Size) + ": '" + Shown(token) + "' is not an integer"};
    }
    if (index == 0) {
      if (negative || tooLarge || value < static_cast<std::uint64_t>(MinElements) ||
          value > static_cast<std::uint64_t>(limits.MaxElements)) {
        return {TTextFault::OutOfRange, "the element count " + Shown(token) + " is outside " +
                                            std::to_string(MinElements) + " .. " +
                                            std::to_string(limits.MaxElements)};
      }
      instance.Size = static_cast<int>(value);
      cells = static_cast<std::size_t>(value * value);
      expected = 1 + 2 * cells;
      instance.Connections.reserve(cells);
      instance.Distances.reserve(cells);
    } else {
      if (negative || tooLarge) {
        return {TTextFault::OutOfRange,
                Where(index, instance.Size) + ": " + Shown(token) + entryRange};
      }
      (index <= cells ? instance.Connections : instance.Distances)
          .push_back(static_cast<std::int64_t>(value));
    }
    ++count;
  }
  if (count == 0) {
    return {TTextFault::Invalid,
            "no values: expected the element count n, then two n x n matrices"};
  }
  if (count != expected) {
    return {TTextFault::Invalid, "wrong number of values: " + std::to_string(count) +
                                     " where n = " + std::to_string(instance.Size) + " needs " +
                                     std::to_string(expected)};
  }
  return instance;
}

TTextProblemResult ParseQaplibText(std::string_view text) {
  TTextResult parsed = ParseQaplibInstance(text, kDataFileLimits);
  if (!parsed) return parsed.Failure();
  // Within the data file's limits the conversion cannot fail.
  auto problem = ProblemFromInstance(*parsed);
  if (!problem) return {TTextFault::OutOfRange, problem.Message()};
  return *problem;
}

std::string FormatQaplibText(const TQapInstance& instance) {
  const int n = instance.Size;
  std::string text = std::to_string(n) + "\n";
  for (const auto* matrix : {&instance.Connections, &instance.Distances}) {
    text += "\n";
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (j > 0) text += ' ';
        text += std::to_string((*matrix)[instance.Index(i, j)]);
      }
      text += '\n';
    }
  }
  return text;
}

std::string FormatQaplibText(const TProblem& problem) {
  return FormatQaplibText(QapInstanceFromProblem(problem));
}

}  // namespace tolvane
