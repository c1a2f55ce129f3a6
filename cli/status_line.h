// A one-line status shown on the terminal while long work runs: rewritten in place, at most
// a few times a second, and erased at the end. Shown only when the stream is the process's
// standard error and that is a terminal, so pipes, files and tests see nothing of it.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace tolvane::cli {

class TStatusLine {
 public:
  // Shown when enabled, err is std::cerr and standard error is a terminal.
  TStatusLine(std::ostream& err, bool enabled);
  ~TStatusLine();
  TStatusLine(const TStatusLine&) = delete;
  TStatusLine& operator=(const TStatusLine&) = delete;

  bool Shown() const { return shown_; }
  // Replaces the line with text (at most every 200 ms, unless force is set).
  void Update(const std::string& text, bool force = false);
  // Erases the line.
  void Clear();

 private:
  std::ostream& err_;
  bool shown_ = false;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// Ctrl-C (SIGINT) while one of these lives sets Requested() instead of ending the process;
// the previous handling comes back when it goes.
class TInterruptGuard {
 public:
  TInterruptGuard();
  ~TInterruptGuard();
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;
  static bool Requested();

 private:
  void (*previous_)(int) = nullptr;
};

}  // namespace tolvane::cli
