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

constexpr std::size_t kNone = std::string_view::npos;

// Where the quoted section that opens at text[at] ends (just past its closing quote), "" inside
// it standing for one quote; kNone when it never closes, and the quote is then plain text.
std::size_t QuoteEnd(std::string_view text, std::size_t at) {
  for (std::size_t k = at + 1; k < text.size(); ++k) {
    if (text[k] != '"') continue;
    if (k + 1 < text.size() && text[k + 1] == '"') {
      ++k;
      continue;
    }
    return k + 1;
  }
  return kNone;
}

// The parts of text between separators (any of separators), empty ones included. A quote that
// opens a part (after blanks) hides the separators up to its closing quote.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  bool partStart = true;
  for (std::size_t k = 0; k < text.size();) {
    const char ch = text[k];
    if (partStart) {
      if (ch == ' ' && separators.find(' ') == kNone) {
        ++k;
        continue;
      }
      partStart = false;
      if (ch == '"') {
        if (const std::size_t end = QuoteEnd(text, k); end != kNone) {
          k = end;
          continue;
        }
      }
    }
    if (separators.find(ch) != kNone) {
      parts.push_back(text.substr(start, k - start));
      start = k + 1;
      partStart = true;
    }
    ++k;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// A cell's text: a quoted cell as it stands between its quotes (blanks kept, "" read as one
// quote, anything after the closing quote added), any other without the white space around it.
std::string CellText(std::string_view part) {
  while (std::size_t n = LeadingSpace(part)) part.remove_prefix(n);
  const std::size_t end = part.empty() || part.front() != '"' ? kNone : QuoteEnd(part, 0);
  if (end == kNone) return std::string(Trimmed(part));
  std::string text;
  for (std::size_t k = 1; k + 1 < end; ++k) {
    text += part[k];
    if (part[k] == '"') ++k;
  }
  text += Trimmed(part.substr(end));
  return text;
}

std::vector<std::string> Cells(std::string_view line) {
  std::vector<std::string_view> parts;
  if (std::vector<std::string_view> tabbed = SplitAt(line, "\t"); tabbed.size() > 1) {
    parts = std::move(tabbed);
  } else if (std::vector<std::string_view> semicolons = SplitAt(line, ";"); semicolons.size() > 1) {
    parts = std::move(semicolons);
  }
  if (!parts.empty()) {
    if (Trimmed(parts.back()).empty()) parts.pop_back();
  } else {
    // Runs of spaces separate; spaces at either end make no cell.
    for (std::string_view part : SplitAt(line, " ")) {
      if (!part.empty()) parts.push_back(part);
    }
  }
  std::vector<std::string> cells;
  cells.reserve(parts.size());
  for (std::string_view part : parts) cells.push_back(CellText(part));
  return cells;
}

// Whether a cell must be quoted to read back whole: it holds a line end, a tab, a quote or a
// semicolon (a semicolon outside quotes could start a quoted cell of its own), or has white
// space at an end; it is empty and last (an empty last cell is none); or it is its row's only
// cell and holds a space, which would separate it.
bool NeedsQuotes(const std::string& cell, bool only, bool last) {
  if (cell.empty()) return last;
  if (cell.find_first_of("\t\n\r\";") != std::string::npos) return true;
  if (Trimmed(cell).size() != cell.size()) return true;
  return only && cell.find(' ') != std::string::npos;
}

}  // namespace

TCellRows ParseCellRows(std::string_view text) {
  // Lines end at line ends outside quoted cells.
  std::vector<std::string_view> lines = SplitAt(text, "\n\t;");
  {
    std::vector<std::string_view> joined;
    const char* lineStart = text.data();
    for (std::string_view part : lines) {
      const char* after = part.data() + part.size();
      if (after == text.data() + text.size() || *after == '\n') {
        joined.emplace_back(lineStart, static_cast<std::size_t>(after - lineStart));
        lineStart = after + 1;
      }
    }
    lines = std::move(joined);
  }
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
      const std::string& cell = row[k];
      if (!NeedsQuotes(cell, row.size() == 1, k + 1 == row.size())) {
        text += cell;
        continue;
      }
      text += '"';
      for (char ch : cell) text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      text += '"';
    }
    text += '\n';
  }
  return text;
}

}  // namespace tolvane
