// What a long run shows and hears on the terminal: a status line rewritten in place, and
// Ctrl+C, SIGTERM and SIGHUP to end the run early with its result so far.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "run/run_control.h"

namespace tolvane::cli {

// While alive, the first SIGINT, SIGTERM or SIGHUP (Ctrl+C, a batch system ending the job, a
// closed terminal) only records the signal: Requested() and Signal() read it, a run handed to
// Stops() is stopped at once, and the verb then ends with its result so far printed. A second
// one ends the process at once with status 128 + its number. The previous dispositions come
// back on destruction. One at a time: tolvane-cli holds one around the verb it runs.
class TInterruptGuard {
 public:
  TInterruptGuard();
  ~TInterruptGuard();
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;

  static bool Requested();
  // The first signal caught, 0 before any.
  static int Signal();
  // The run a signal stops directly (nullptr for none), for a method that reports no progress
  // through which Requested() could be polled. run must outlive the call that clears it.
  static void Stops(const TRunControl* run);
};

// Hands run to TInterruptGuard::Stops while alive.
class TSignalStops {
 public:
  explicit TSignalStops(const TRunControl& run) { TInterruptGuard::Stops(&run); }
  ~TSignalStops() { TInterruptGuard::Stops(nullptr); }
  TSignalStops(const TSignalStops&) = delete;
  TSignalStops& operator=(const TSignalStops&) = delete;
};

// The exit status of a verb that returned status: a stop by a signal turns a normal end (done
// or not proven) into 128 + the signal's number; a failure keeps its own status.
int StatusAfterSignal(int status);

// One line of text on the terminal, rewritten in place at most 10 times a second and erased at
// the end. Shown only when enabled (the caller checks that standard error is a terminal and
// --quiet was not given). Each long verb formats its own text.
class TTerminalLine {
 public:
  TTerminalLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  ~TTerminalLine() { Clear(); }
  TTerminalLine(const TTerminalLine&) = delete;
  TTerminalLine& operator=(const TTerminalLine&) = delete;

  bool Enabled() const { return enabled_; }
  // True when a text for the moment `seconds` (the work's own clock) would be shown: the first
  // time, or 0.1 s after the last one shown.
  bool Due(double seconds) const;
  // Replaces the line with text when Due(seconds).
  void Update(double seconds, const std::string& text);
  // Erases the line, so that what follows starts on a clean line.
  void Clear();

 private:
  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
  double lastShown_ = 0;
};

// True when the process's standard error is a terminal and err is that stream.
bool IsTerminal(const std::ostream& err);

// The limits a status line shows progress against: a time limit or an iteration budget.
struct TStatusLimits {
  std::optional<double> Seconds;
  std::optional<std::uint64_t> Iterations;
};

// The status text of a run's progress: time spent (of the limit), iterations (of the budget)
// or nodes, best L, bound and gap, every length exact, and a proof's estimate of its time left.
std::string StatusText(const TRunProgress& progress, const TStatusLimits& limits);

// An estimate of seconds in the largest unit they fill: "about 40 s", "about 2.5 h",
// "about 12 days".
std::string RemainingText(double seconds);

// One line on standard error, rewritten in place at most 10 times a second with StatusText.
// Writes nothing when not enabled (standard error is not a terminal, or --quiet).
class TStatusLine {
 public:
  TStatusLine(std::ostream& err, bool enabled, const TStatusLimits& limits)
      : line_(err, enabled), limits_(limits) {}

  void Update(const TRunProgress& progress) {
    if (line_.Due(progress.Seconds)) line_.Update(progress.Seconds, StatusText(progress, limits_));
  }
  // Clears the line, so that what follows starts on a clean line.
  void Clear() { line_.Clear(); }

 private:
  TTerminalLine line_;
  TStatusLimits limits_;
};

// A long verb's run on the terminal: its time limit, the status line its progress rewrites, and
// Ctrl+C, SIGTERM and SIGHUP stopping it (with the result so far still printed).
class TTerminalRun {
 public:
  // Within seconds (kNoLimit for none), the line shown when shown and drawn against limits.
  TTerminalRun(std::ostream& err, bool shown, const TStatusLimits& limits, double seconds);
  // Within seconds when given; the line shown unless quiet or err is no terminal.
  TTerminalRun(std::ostream& err, bool quiet, std::optional<double> seconds)
      : TTerminalRun(err, !quiet && IsTerminal(err), TStatusLimits{seconds, {}},
                     seconds.value_or(TRunControl::kNoLimit)) {}
  TTerminalRun(const TTerminalRun&) = delete;
  TTerminalRun& operator=(const TTerminalRun&) = delete;

  TRunControl& Run() { return run_; }
  TStatusLine& Status() { return status_; }

 private:
  TStatusLine status_;
  TRunControl run_;
  TSignalStops stops_;
};

}  // namespace tolvane::cli
