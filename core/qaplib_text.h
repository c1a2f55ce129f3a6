// Problems in QAPLIB's text form: n, then the n x n matrix A, then the n x n matrix B, as
// whitespace-separated non-negative integers. A is taken as C and B as D.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "work_matrices.h"

namespace tolvane {

// Parses text into a problem. On failure returns nothing and sets error to a one-line
// description of the first fault (a token that is not an integer, a value outside 0 .. 65535,
// n outside 3 .. 50, a wrong number of values).
std::optional<TProblem> ParseQaplibText(std::string_view text, std::string& error);

// The problem as QAPLIB text: n, a blank line, A row by row, a blank line, B row by row.
std::string FormatQaplibText(const TProblem& problem);

// True when bytes look like text (printable ASCII and white space only), as opposed to a
// binary data file, whose second byte is always 0.
bool LooksLikeText(std::string_view bytes);

}  // namespace tolvane
