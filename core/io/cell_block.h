// Blocks of cell texts as spreadsheets put them on the clipboard: one line per row, cells
// separated by tabs (or, in text typed by hand, by semicolons or spaces). Text is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// A block of cell texts, row by row; rows may have different lengths.
using TCellRows = std::vector<std::vector<std::string>>;

// The block in text. Lines end in "\n" or "\r\n"; blank lines at the end are no rows (a blank
// line before them is a row of no cells). Within a line cells are separated by tabs when it has
// any (an empty cell between two tabs stays empty, a blank cell after the last tab is none), else
// by semicolons in the same way, else by runs of spaces. White space around a cell is dropped:
// the space, the controls \t \n \v \f \r, U+0085 and Unicode's separators (U+00A0 no-break
// space among them). A cell whose text starts (after blanks) with a double quote that closes is
// read as spreadsheets write such cells: what stands between the quotes, whole (tabs, line ends,
// semicolons and blanks kept), "" for one quote; a quote that never closes is plain text.
TCellRows ParseCellRows(std::string_view text);

// Text for a block: cells separated by tabs, each row ended by "\n", as spreadsheets write it;
// a cell that would not read back whole (a tab, a line end, a quote or a semicolon in it, white
// space at an end, an empty last cell, a lone cell with a space) is quoted.
// ParseCellRows gives every block back, but for rows of no cells at its end.
std::string FormatCellRows(const TCellRows& rows);

}  // namespace tolvane
