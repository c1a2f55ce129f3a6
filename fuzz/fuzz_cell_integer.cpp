// The integer rule of grid cells (and of the element-count box) on arbitrary bytes, against a
// reference written for clarity rather than speed: skip leading blanks, take one sign, take a
// hexadecimal prefix, check every remaining character, drop leading zeros, then compare the
// length and value with the limits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "problem/cell_integer.h"

namespace tolvane::fuzz {
namespace {

std::optional<std::int32_t> Reference(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(start);

  bool negative = false;
  if (rest.front() == '+' || rest.front() == '-') {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  bool hex = false;
  for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (rest.substr(0, prefix.size()) == prefix) {
      hex = true;
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  if (rest.empty()) return std::nullopt;
  const std::string_view allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (rest.find_first_not_of(allowed) != std::string_view::npos) return std::nullopt;

  const std::size_t firstSignificant = rest.find_first_not_of('0');
  const std::string digits =
      firstSignificant == std::string_view::npos ? "0" : std::string(rest.substr(firstSignificant));
  if (hex) {
    if (digits.size() > 8) return std::nullopt;
    std::uint32_t value = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
    if (negative) value = ~value + 1u;
    return static_cast<std::int32_t>(value);
  }
  if (digits.size() > 10) return std::nullopt;
  const long long magnitude = std::stoll(digits);
  const long long value = negative ? -magnitude : magnitude;
  if (value < -2147483648LL || value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string Show(const std::optional<std::int32_t>& value) {
  return value ? std::to_string(*value) : std::string("(fails)");
}

int CheckText(std::string_view text) {
  const std::optional<std::int32_t> got = CellTextToInt(text);
  const std::optional<std::int32_t> want = Reference(text);
  FUZZ_CHECK(got == want,
             "text '" + std::string(text) + "': got " + Show(got) + ", reference " + Show(want));
  const std::uint16_t entry =
      want ? static_cast<std::uint16_t>(static_cast<std::uint32_t>(*want) & 0xFFFFu) : 0;
  FUZZ_CHECK(CellTextToEntry(text) == entry, "entry of '" + std::string(text) + "'");
  // Marked as read otherwise: neither blank nor a number in 0 .. 65535.
  const bool blank = text.find_first_not_of(' ') == std::string_view::npos;
  const bool asWritten = blank || (want && *want >= 0 && *want <= 65535);
  const std::optional<std::uint16_t> otherwise = CellReadsOtherwise(text);
  FUZZ_CHECK(otherwise.has_value() != asWritten && (!otherwise || *otherwise == entry),
             "reading of '" + std::string(text) + "'");
  return 0;
}

}  // namespace
}  // namespace tolvane::fuzz

FUZZ_TEXT_TARGET(tolvane::fuzz::CheckText)
