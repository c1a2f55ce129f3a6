// The QAPLIB text reader on arbitrary bytes, against a simple reference: the text is accepted
// exactly when its whitespace-separated tokens are all plain digit strings, the first (n) in
// 3 .. 50, the others at most 65535, and there are 1 + 2n^2 of them. What is accepted holds
// those numbers, and its formatted text reads back to the same problem.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "io/qaplib_text.h"

namespace tolvane::fuzz {
namespace {

bool IsBlank(char ch) { return std::string_view(" \t\n\r\f\v").find(ch) != std::string_view::npos; }

// The numbers of text when every token is a digit string of at most 65535; nothing otherwise.
std::optional<std::vector<std::uint32_t>> ReferenceNumbers(std::string_view text) {
  std::vector<std::uint32_t> numbers;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (IsBlank(text[pos])) {
      ++pos;
      continue;
    }
    std::string digits;
    while (pos < text.size() && !IsBlank(text[pos])) digits += text[pos++];
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const std::size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
    if (significant.size() > 5 || std::stoul(significant) > 65535) return std::nullopt;
    numbers.push_back(static_cast<std::uint32_t>(std::stoul(significant)));
  }
  return numbers;
}

bool ReferenceAccepts(const std::optional<std::vector<std::uint32_t>>& numbers) {
  if (!numbers || numbers->empty()) return false;
  const std::uint32_t n = numbers->front();
  return n >= 3 && n <= 50 && numbers->size() == 1 + 2 * n * n;
}

void CheckHolds(const TProblem& problem, const std::vector<std::uint32_t>& numbers) {
  const int n = static_cast<int>(numbers.front());
  FUZZ_CHECK(problem.GridSize == n + 1, "wrong GridSize");
  std::size_t next = 1;
  for (const TWorkMatrix* matrix : {&problem.MatrixC, &problem.MatrixD}) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        FUZZ_CHECK((*matrix)[i].Values[static_cast<std::size_t>(j)] == numbers[next++],
                   "entry differs from the text");
      }
    }
  }
}

int CheckText(std::string_view text) {
  const auto parsed = ParseQaplibText(text);
  const std::string& error = parsed.Message();
  const auto numbers = ReferenceNumbers(text);
  FUZZ_CHECK(parsed.Ok() == ReferenceAccepts(numbers),
             parsed ? "accepted a text the reference refuses" : "refused: " + error);
  if (!parsed) {
    FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos,
               "not a one-line message: " + error);
    return 0;
  }
  CheckHolds(*parsed, *numbers);

  const std::string formatted = FormatQaplibText(*parsed);
  const auto reparsed = ParseQaplibText(formatted);
  const std::string& again = reparsed.Message();
  FUZZ_CHECK(reparsed.Ok(), "formatted text does not parse: " + again);
  CheckHolds(*reparsed, *numbers);
  FUZZ_CHECK(FormatQaplibText(*reparsed) == formatted, "formatting is not stable");
  FUZZ_CHECK(LooksLikeText(formatted), "formatted text does not look like text");
  return 0;
}

}  // namespace
}  // namespace tolvane::fuzz

FUZZ_TEXT_TARGET(tolvane::fuzz::CheckText)
