#include "qaplib_text.h"

#include <cstdint>
#include <vector>

namespace tolvane {
namespace {

constexpr std::uint64_t kMaxEntry = 65535;

bool IsSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

// Shortens a token for an error message, so a huge garbage token does not flood the terminal.
std::string Shown(std::string_view token) {
  constexpr std::size_t kMax = 20;
  return token.size() <= kMax ? std::string(token) : std::string(token.substr(0, kMax)) + "...";
}

}  // namespace

bool LooksLikeText(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (!IsSpace(ch) && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

std::optional<TProblem> ParseQaplibText(std::string_view text, std::string& error) {
  std::vector<std::uint16_t> values;
  std::size_t expected = 0;  // known once n has been read
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    if (pos == text.size()) break;
    const std::size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos])) ++pos;
    const std::string_view token = text.substr(start, pos - start);

    const std::size_t index = values.size();  // 0 is n
    std::uint64_t value = 0;
    bool digits = token.front() != '-' && token.front() != '+';
    bool tooLarge = false;
    for (std::size_t k = digits ? 0 : 1; k < token.size(); ++k) {
      if (token[k] < '0' || token[k] > '9') {
        digits = false;
        break;
      }
      value = value * 10 + static_cast<std::uint64_t>(token[k] - '0');
      if (value > kMaxEntry) tooLarge = true, value = kMaxEntry + 1;
    }
    const bool negative = token.front() == '-' && token.size() > 1 &&
                          token.find_first_not_of("0123456789", 1) == std::string_view::npos;
    if (!digits && !negative) {
      error = "value " + std::to_string(index + 1) + " ('" + Shown(token) + "') is not an integer";
      return std::nullopt;
    }
    if (index == 0) {
      if (negative || tooLarge || !IsValidElementCount(static_cast<long long>(value))) {
        error = "the element count " + Shown(token) + " is outside " + std::to_string(MinElements) +
                " .. " + std::to_string(MaxElements);
        return std::nullopt;
      }
      expected = 1 + 2 * value * value;
      values.reserve(expected);
    } else {
      if (negative || tooLarge) {
        error =
            "value " + std::to_string(index + 1) + " (" + Shown(token) + ") is outside 0 .. 65535";
        return std::nullopt;
      }
      if (index >= expected) {
        error = "more values than the " + std::to_string(expected) +
                " that n = " + std::to_string(values.front()) + " needs";
        return std::nullopt;
      }
    }
    values.push_back(static_cast<std::uint16_t>(value));
  }
  if (values.empty()) {
    error = "no values: expected the element count n, then two n x n matrices";
    return std::nullopt;
  }
  if (values.size() != expected) {
    error = "wrong number of values: " + std::to_string(values.size()) +
            " where n = " + std::to_string(values.front()) + " needs " + std::to_string(expected);
    return std::nullopt;
  }

  TProblem problem;
  const int n = values.front();
  problem.GridSize = static_cast<std::uint16_t>(n + 1);
  std::size_t next = 1;
  for (TWorkMatrix* matrix : {&problem.MatrixC, &problem.MatrixD}) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j)
        (*matrix)[i].Values[static_cast<std::size_t>(j)] = values[next++];
    }
  }
  return problem;
}

std::string FormatQaplibText(const TProblem& problem) {
  const int n = problem.ElementCount();
  std::string text = std::to_string(n) + "\n";
  for (const TWorkMatrix* matrix : {&problem.MatrixC, &problem.MatrixD}) {
    text += "\n";
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (j > 1) text += ' ';
        text += std::to_string((*matrix)[i].Values[static_cast<std::size_t>(j)]);
      }
      text += '\n';
    }
  }
  return text;
}

}  // namespace tolvane
