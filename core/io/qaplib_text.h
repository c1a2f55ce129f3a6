// Problems in QAPLIB's text form: n, then the n x n matrix A, then the n x n matrix B, as
// whitespace-separated non-negative integers. A is taken as C and B as D.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "problem/qap_instance.h"
#include "problem/result.h"
#include "problem/work_matrices.h"

namespace tolvane {

// Largest n and entry a text problem may have. The defaults are what tolvane-cli takes: n up to
// 5000 (two matrices of 2.5 * 10^7 int64 entries, 400 MB) and entries up to 2^31 - 1.
struct TQaplibLimits {
  int MaxElements = 5000;
  std::int64_t MaxEntry = 2147483647;
};
// What the window and the data file hold: n 3 .. 50, entries 0 .. 65535.
inline constexpr TQaplibLimits kDataFileLimits{MaxElements, 65535};

enum class TTextFault {
  Invalid,  // not the text of a problem: a token that is not an integer, a wrong number of values
  OutOfRange,  // n or an entry outside the limits
};

using TTextResult = TResult<TQapInstance, TTextFault>;
using TTextProblemResult = TResult<TProblem, TTextFault>;

// Parses text into an instance. On failure the message is a one-line description of the first
// fault (a token that is not an integer, a value outside 0 .. MaxEntry, n outside
// 3 .. MaxElements, a wrong number of values); a fault of an entry names its matrix, row and
// column ("matrix B (distances), row 2, column 5: 70000 is outside 0 .. 65535").
TTextResult ParseQaplibInstance(std::string_view text, const TQaplibLimits& limits = {});

// Parses text within the data file's limits into the window's problem form.
TTextProblemResult ParseQaplibText(std::string_view text);

// The problem as QAPLIB text: n, a blank line, A row by row, a blank line, B row by row.
std::string FormatQaplibText(const TQapInstance& instance);
std::string FormatQaplibText(const TProblem& problem);

// True when bytes look like text (printable ASCII and white space only), as opposed to a
// binary data file, whose second byte is always 0.
bool LooksLikeText(std::string_view bytes);

}  // namespace tolvane
