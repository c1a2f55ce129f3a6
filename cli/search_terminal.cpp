#include "search_terminal.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace tolvane::cli {
namespace {

volatile sig_atomic_t interrupts = 0;
struct sigaction previous {};

extern "C" void OnInterrupt(int) {
  interrupts = interrupts + 1;
  if (interrupts >= 2) _exit(130);
}

constexpr double kShowEvery = 0.1;  // seconds between redraws

}  // namespace

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

TInterruptGuard::TInterruptGuard() {
  interrupts = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &previous);
}

TInterruptGuard::~TInterruptGuard() { sigaction(SIGINT, &previous, nullptr); }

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

TStatusLine::TStatusLine(std::ostream& err, bool enabled, const TQapSearchOptions& options,
                         std::optional<std::int64_t> boundObjective)
    : line_(err, enabled),
      limitSeconds_(options.Iterations > 0 ? 0 : options.Seconds),
      limitIterations_(options.Iterations),
      bound_(boundObjective) {}

TStatusLine::~TStatusLine() { Clear(); }

void TStatusLine::Update(const TQapProgress& progress) {
  if (!line_.Due(progress.Seconds)) return;
  char spent[96];
  if (limitIterations_ > 0) {
    std::snprintf(spent, sizeof spent, "%.1f s, %llu of %llu iterations", progress.Seconds,
                  static_cast<unsigned long long>(progress.Iterations),
                  static_cast<unsigned long long>(limitIterations_));
  } else {
    std::snprintf(spent, sizeof spent, "%.1f of %.1f s, %llu iterations", progress.Seconds,
                  limitSeconds_, static_cast<unsigned long long>(progress.Iterations));
  }
  std::string line = std::string(spent) + ", best L " + QapLengthText(progress.BestObjective);
  if (bound_) {
    line += ", bound " + QapLengthText(*bound_);
    if (*bound_ > 0) {
      char gap[32];
      std::snprintf(gap, sizeof gap, ", gap %.2f %%",
                    (static_cast<double>(progress.BestObjective) - static_cast<double>(*bound_)) /
                        static_cast<double>(*bound_) * 100);
      line += gap;
    }
  }
  line_.Update(progress.Seconds, line);
}

}  // namespace tolvane::cli
