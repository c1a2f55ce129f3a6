#include "io/cell_block.h"

#include <cstdint>

namespace tolvane {
namespace {

bool IsSpaceCodePoint(std::uint32_t cp) {
  return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// The code point of the well-formed UTF-8 sequence that fills bytes exactly, or nothing.
bool DecodeWhole(std::string_view bytes, std::uint32_t& cp) {
  const auto lead = static_cast<unsigned char>(bytes.front());
  std::size_t length = 0;
  if (lead < 0x80) {
    length = 1;
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0Fu;
  } else {
    return false;  // the spaces end below U+10000; longer sequences are never one
  }
  if (bytes.size() != length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (next & 0x3Fu);
  }
  // Overlong forms encode nothing.
  return !((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800));
}

// Length of the white space character text starts with (0 when none).
std::size_t LeadingSpace(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    std::uint32_t cp = 0;
    if (DecodeWhole(text.substr(0, length), cp)) return IsSpaceCodePoint(cp) ? length : 0;
  }
  return 0;
}

// Length of the white space character text ends with (0 when none).
std::size_t TrailingSpace(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    std::uint32_t cp = 0;
    if (DecodeWhole(text.substr(text.size() - length), cp)) {
      return IsSpaceCodePoint(cp) ? length : 0;
    }
  }
  return 0;
}

std::string_view Trimmed(std::string_view text) {
  while (std::size_t n = LeadingSpace(text)) text.remove_prefix(n);
  while (std::size_t n = TrailingSpace(text)) text.remove_suffix(n);
  return text;
}

// The parts of line between separators, empty ones included.
std::vector<std::string_view> SplitAt(std::string_view line, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = line.find(separator);
    parts.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return parts;
    line.remove_prefix(at + 1);
  }
}

std::vector<std::string> Cells(std::string_view line) {
  std::vector<std::string_view> parts;
  if (line.find('\t') != std::string_view::npos || line.find(';') != std::string_view::npos) {
    parts = SplitAt(line, line.find('\t') != std::string_view::npos ? '\t' : ';');
    if (Trimmed(parts.back()).empty()) parts.pop_back();
  } else {
    // Runs of spaces separate; spaces at either end make no cell.
    for (std::string_view part : SplitAt(line, ' ')) {
      if (!part.empty()) parts.push_back(part);
    }
  }
  std::vector<std::string> cells;
  cells.reserve(parts.size());
  for (std::string_view part : parts) cells.emplace_back(Trimmed(part));
  return cells;
}

}  // namespace

TCellRows ParseCellRows(std::string_view text) {
  std::vector<std::string_view> lines = SplitAt(text, '\n');
  // "\r\n" ends a line as "\n" does: the "\r" before each "\n" goes.
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (!lines[k].empty() && lines[k].back() == '\r') lines[k].remove_suffix(1);
  }
  while (!lines.empty() && Trimmed(lines.back()).empty()) lines.pop_back();
  TCellRows rows;
  rows.reserve(lines.size());
  for (std::string_view line : lines) rows.push_back(Cells(line));
  return rows;
}

std::string FormatCellRows(const TCellRows& rows) {
  std::string text;
  for (const std::vector<std::string>& row : rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) text += '\t';
      text += row[k];
    }
    text += '\n';
  }
  return text;
}

}  // namespace tolvane
