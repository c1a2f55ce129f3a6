// The integer conversion rule for the text of a grid cell or of the element-count box.
// Qt-free, so that it can be checked on its own against an independent reference.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane {

// Converts the whole of text (UTF-8) to a 32-bit integer:
//  - leading space characters (only ' ') are skipped;
//  - then an optional "+" or "-", directly followed by either decimal digits or a hexadecimal
//    number introduced by "$", "x", "X", "0x" or "0X";
//  - at least one digit; leading zeros are allowed and never mean octal;
//  - nothing may follow the digits (a trailing blank, a tab or any other byte fails);
//  - a decimal number must lie in -2147483648 .. 2147483647, sign included;
//  - a hexadecimal number may be up to FFFFFFFF (leading zeros aside), is read as a 32-bit
//    two's-complement value, and a "-" before it negates that value.
// Returns nothing when the text does not convert. Non-ASCII text never converts.
std::optional<std::int32_t> CellTextToInt(std::string_view text);

// The value a matrix entry takes from a cell's text: the low 16 bits of the converted integer,
// or 0 when the text does not convert.
std::uint16_t CellTextToEntry(std::string_view text);

// The entry a cell's text reads as, when that is not the number the text writes: text that
// does not convert (-> 0) or converts to a value outside 0 .. 65535 (-> its low 16 bits).
// Nothing for text that reads as written, and for empty text or spaces only, which read as 0
// as an empty cell does.
std::optional<std::uint16_t> CellReadsOtherwise(std::string_view text);

}  // namespace tolvane
