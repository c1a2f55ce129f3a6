#include "search_terminal.h"

#include "problem/qap_instance.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace tolvane::cli {
namespace {

volatile sig_atomic_t interrupts = 0;
struct sigaction previous {};
struct sigaction previousTerminate {};
bool terminateCaught = false;

extern "C" void OnInterrupt(int) {
  interrupts = interrupts + 1;
  if (interrupts >= 2) _exit(130);
}

constexpr double kShowEvery = 0.1;  // seconds between redraws

}  // namespace

TInterruptGuard::TInterruptGuard(bool alsoTerminate) {
  interrupts = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &previous);
  terminateCaught = alsoTerminate;
  if (alsoTerminate) sigaction(SIGTERM, &action, &previousTerminate);
}

TInterruptGuard::~TInterruptGuard() {
  sigaction(SIGINT, &previous, nullptr);
  if (terminateCaught) sigaction(SIGTERM, &previousTerminate, nullptr);
}

bool TInterruptGuard::Requested() { return interrupts > 0; }

bool IsTerminal(const std::ostream& err) {
  return &err == &std::cerr && isatty(STDERR_FILENO) != 0;
}

bool TTerminalLine::Due(double seconds) const {
  return enabled_ && (!shown_ || seconds - lastShown_ >= kShowEvery);
}

void TTerminalLine::Update(double seconds, const std::string& text) {
  if (!Due(seconds)) return;
  lastShown_ = seconds;
  // Back to the start of the line, the text, then erase what an older, longer text left.
  err_ << '\r' << text << "\x1b[K" << std::flush;
  shown_ = true;
}

void TTerminalLine::Clear() {
  if (!shown_) return;
  err_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

std::string StatusText(const TRunProgress& progress, const TStatusLimits& limits) {
  char text[160];
  if (limits.Iterations) {
    std::snprintf(text, sizeof text, "%.1f s, %llu of %llu iterations", progress.Seconds,
                  static_cast<unsigned long long>(progress.Iterations),
                  static_cast<unsigned long long>(*limits.Iterations));
  } else if (limits.Seconds) {
    std::snprintf(text, sizeof text, "%.1f of %.1f s, %llu iterations", progress.Seconds,
                  *limits.Seconds, static_cast<unsigned long long>(progress.Iterations));
  } else {
    std::snprintf(text, sizeof text, "%.1f s, %llu iterations", progress.Seconds,
                  static_cast<unsigned long long>(progress.Iterations));
  }
  std::string line = text;
  if (progress.Stage == TRunStage::Proof) line += ", " + std::to_string(progress.Nodes) + " nodes";
  if (progress.BestObjective) line += ", best L " + QapLengthText(*progress.BestObjective);
  if (progress.BoundObjective) {
    line += ", bound " + QapLengthText(*progress.BoundObjective);
    if (const std::optional<double> gap = progress.GapPercent()) {
      std::snprintf(text, sizeof text, ", gap %.2f %%", *gap);
      line += text;
    }
  }
  return line + " (Ctrl-C stops)";
}

}  // namespace tolvane::cli
