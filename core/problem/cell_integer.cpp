#include "problem/cell_integer.h"

namespace tolvane {

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> CellTextToInt(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;

  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }

  bool hex = false;
  if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    hex = true;
    pos += 1;
  } else if (pos + 1 < text.size() && text[pos] == '0' &&
             (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hex = true;
    pos += 2;
  }

  if (pos == text.size()) return std::nullopt;  // no digit at all

  if (hex) {
    std::uint32_t value = 0;
    for (; pos < text.size(); ++pos) {
      const int digit = HexDigitValue(text[pos]);
      if (digit < 0) return std::nullopt;
      if (value > 0x0FFFFFFFu) return std::nullopt;  // a fifth hex byte: wider than 32 bits
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
  }

  // Decimal: accumulate the magnitude in 64 bits and stop as soon as it cannot fit.
  constexpr std::uint64_t kMaxMagnitude = 2147483648u;
  std::uint64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > kMaxMagnitude) return std::nullopt;
  }
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  if (magnitude > kMaxMagnitude - 1) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

std::optional<std::uint16_t> CellReadsOtherwise(std::string_view text) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
  const std::optional<std::int32_t> value = CellTextToInt(text);
  if (value && *value >= 0 && *value <= 65535) return std::nullopt;
  return CellTextToEntry(text);
}

std::uint16_t CellTextToEntry(std::string_view text) {
  const std::optional<std::int32_t> value = CellTextToInt(text);
  if (!value) return 0;
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value) & 0xFFFFu);
}

}  // namespace tolvane
