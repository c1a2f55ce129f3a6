// What a long search shows and hears on the terminal: a status line rewritten in place, and
// Ctrl+C (SIGINT) to end the search early. For every verb that runs the search.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "qap_search.h"

namespace tolvane::cli {

// The threads the process may run on (its CPU affinity), at least 1.
int UsableCores();

// While alive, the first SIGINT only sets a flag that Requested() reads (the search then ends
// and the best placement so far is printed as usual); a second SIGINT ends the process at
// once with status 130. The previous disposition comes back on destruction. One at a time.
class TInterruptGuard {
 public:
  TInterruptGuard();
  ~TInterruptGuard();
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;

  static bool Requested();
};

// One line on standard error, rewritten in place at most 10 times a second: time spent of the
// limit (or iterations of the budget), iterations, best L, bound and gap. Writes nothing when
// not enabled (standard error is not a terminal, or --quiet).
class TStatusLine {
 public:
  // boundObjective: twice the lower bound on L, when known.
  TStatusLine(std::ostream& err, bool enabled, const TQapSearchOptions& options,
              std::optional<std::int64_t> boundObjective);
  ~TStatusLine();

  void Update(const TQapProgress& progress);
  // Clears the line, so that what follows starts on a clean line.
  void Clear();

 private:
  std::ostream& err_;
  bool enabled_;
  double limitSeconds_;
  std::uint64_t limitIterations_;
  std::optional<std::int64_t> bound_;
  double lastShown_ = -1;
  bool shown_ = false;
};

}  // namespace tolvane::cli
