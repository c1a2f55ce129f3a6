#include "search_terminal.h"

#include "cli_output.h"
#include "problem/qap_instance.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace tolvane::cli {
namespace {

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t caught = 0;  // the first signal, 0 before any
std::atomic<const TRunControl*> stopped{nullptr};
// Handlers between taking the run and stopping it: a run is let go only when none is, so that
// a handler on another thread never stops a run that has ended.
std::atomic<int> stopping{0};
struct sigaction previous[std::size(kCaught)];
static_assert(std::atomic<const TRunControl*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnSignal(int signal) {
  if (caught != 0) _exit(128 + signal);
  caught = signal;
  ++stopping;
  if (const TRunControl* run = stopped.load()) run->RequestStop();
  --stopping;
}

constexpr double kShowEvery = 0.1;  // seconds between redraws

}  // namespace

TInterruptGuard::TInterruptGuard() {
  caught = 0;
  stopped = nullptr;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kCaught) sigaddset(&action.sa_mask, signal);
  action.sa_flags = 0;
  for (std::size_t k = 0; k < std::size(kCaught); ++k) {
    sigaction(kCaught[k], &action, &previous[k]);
  }
}

TInterruptGuard::~TInterruptGuard() {
  for (std::size_t k = 0; k < std::size(kCaught); ++k) {
    sigaction(kCaught[k], &previous[k], nullptr);
  }
  stopped = nullptr;
}

bool TInterruptGuard::Requested() { return caught != 0; }

int TInterruptGuard::Signal() { return caught; }

void TInterruptGuard::Stops(const TRunControl* run) {
  stopped = run;
  while (stopping.load() != 0) {
  }
  // A signal that came before the run was handed over stops it too.
  if (run != nullptr && caught != 0) run->RequestStop();
}

int StatusAfterSignal(int status) {
  if (caught == 0 || (status != kExitOk && status != kExitNotProven)) return status;
  return 128 + caught;
}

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
  if (progress.RemainingSeconds) line += ", " + RemainingText(*progress.RemainingSeconds) + " left";
  return line + " (Ctrl-C stops)";
}

std::string RemainingText(double seconds) {
  struct TUnit {
    double Seconds;
    const char* Name;
  };
  // The largest unit the time fills at least once, so that an hour and a week read apart.
  constexpr TUnit kUnits[] = {{365.25 * kSecondsPerDay, "years"},
                              {kSecondsPerDay, "days"},
                              {3600, "h"},
                              {60, "min"},
                              {1, "s"}};
  for (const TUnit& unit : kUnits) {
    if (seconds >= unit.Seconds || unit.Seconds == 1) {
      char text[64];
      std::snprintf(text, sizeof text, "about %.*f %s", seconds / unit.Seconds < 10 ? 1 : 0,
                    seconds / unit.Seconds, unit.Name);
      return text;
    }
  }
  return {};
}

TTerminalRun::TTerminalRun(std::ostream& err, bool shown, const TStatusLimits& limits,
                           double seconds)
    : status_(err, shown, limits),
      run_(seconds,
           [this](const TRunProgress& progress) {
             status_.Update(progress);
             if (TInterruptGuard::Requested()) run_.RequestStop();
           }),
      stops_(run_) {}

}  // namespace tolvane::cli
