// The reader of clipboard cell blocks on arbitrary bytes: there are no more rows than lines; in
// text without quotes no cell holds a line end or a tab or starts or ends with white space and
// the cells are pieces of the text in their order; the block read, and a block of any cells
// made from the bytes, read back as they were once written by FormatCellRows.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "io/cell_block.h"

namespace tolvane::fuzz {
namespace {

// The UTF-8 forms of the characters trimmed from cells, listed rather than decoded.
constexpr std::string_view kSpaces[] = {" ",
                                        "\t",
                                        "\n",
                                        "\v",
                                        "\f",
                                        "\r",
                                        "\xC2\x85",
                                        "\xC2\xA0",
                                        "\xE1\x9A\x80",
                                        "\xE2\x80\x80",
                                        "\xE2\x80\x81",
                                        "\xE2\x80\x82",
                                        "\xE2\x80\x83",
                                        "\xE2\x80\x84",
                                        "\xE2\x80\x85",
                                        "\xE2\x80\x86",
                                        "\xE2\x80\x87",
                                        "\xE2\x80\x88",
                                        "\xE2\x80\x89",
                                        "\xE2\x80\x8A",
                                        "\xE2\x80\xA8",
                                        "\xE2\x80\xA9",
                                        "\xE2\x80\xAF",
                                        "\xE2\x81\x9F",
                                        "\xE3\x80\x80"};

bool StartsWithSpace(std::string_view cell) {
  for (std::string_view space : kSpaces) {
    if (cell.substr(0, space.size()) == space) return true;
  }
  return false;
}

bool EndsWithSpace(std::string_view cell) {
  for (std::string_view space : kSpaces) {
    if (cell.size() >= space.size() && cell.substr(cell.size() - space.size()) == space)
      return true;
  }
  return false;
}

int CheckText(std::string_view text) {
  const TCellRows rows = ParseCellRows(text);

  std::size_t lines = 1;
  for (char ch : text) lines += ch == '\n' ? 1 : 0;
  FUZZ_CHECK(rows.size() <= lines, std::to_string(rows.size()) + " rows from fewer lines");

  if (text.find('"') == std::string_view::npos) {
    std::size_t from = 0;  // where the next cell may begin in text
    for (const std::vector<std::string>& row : rows) {
      for (const std::string& cell : row) {
        FUZZ_CHECK(cell.find_first_of("\t\n") == std::string::npos, "cell '" + cell + "'");
        FUZZ_CHECK(!StartsWithSpace(cell) && !EndsWithSpace(cell), "untrimmed cell '" + cell + "'");
        const std::size_t at = text.find(cell, from);
        FUZZ_CHECK(at != std::string_view::npos, "cell '" + cell + "' is not in the text");
        from = at + cell.size();
      }
    }
  }
  FUZZ_CHECK(ParseCellRows(FormatCellRows(rows)) == rows, "rows changed on the way back");

  // The bytes as a block of their own: \x01 ends a row, \x02 a cell; rows of no cells at the
  // end are no rows in text.
  TCellRows block(1);
  std::string cell;
  bool open = false;
  for (char ch : text) {
    if (ch == '\x01' || ch == '\x02') {
      if (open || ch == '\x02') block.back().push_back(cell);
      cell.clear();
      open = false;
      if (ch == '\x01') block.emplace_back();
    } else {
      cell += ch;
      open = true;
    }
  }
  if (open) block.back().push_back(cell);
  while (!block.empty() && block.back().empty()) block.pop_back();
  FUZZ_CHECK(ParseCellRows(FormatCellRows(block)) == block, "a block changed on the way back");
  return 0;
}

}  // namespace
}  // namespace tolvane::fuzz

FUZZ_TEXT_TARGET(tolvane::fuzz::CheckText)
