#include "run/run_control.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace tolvane {

std::optional<double> GapPercent(std::int64_t bestObjective, std::int64_t boundObjective) {
  if (bestObjective <= boundObjective) return 0.0;
  if (boundObjective <= 0) return std::nullopt;
  return static_cast<double>(bestObjective - boundObjective) / static_cast<double>(boundObjective) *
         100.0;
}

std::optional<double> TRunProgress::GapPercent() const {
  if (!BestObjective || !BoundObjective) return std::nullopt;
  return tolvane::GapPercent(*BestObjective, *BoundObjective);
}

TRunControl::TRunControl(double seconds, TProgressSink sink)
    : stop_(std::make_shared<std::atomic<bool>>(false)),
      sink_(std::move(sink)),
      start_(TClock::now()),
      limit_(std::max(0.0, seconds)) {}

TRunControl::TRunControl(const TRunControl& run, double seconds)
    : stop_(run.stop_),
      sink_(run.sink_),
      start_(run.start_),
      limit_(std::min(run.limit_, run.Elapsed() + std::max(0.0, seconds))) {}

TRunControl TRunControl::Stage(double seconds) const { return TRunControl(*this, seconds); }

double TRunControl::Elapsed() const {
  return std::chrono::duration<double>(TClock::now() - start_).count();
}

double TRunControl::RemainingSeconds() const {
  if (!HasLimit()) return kNoLimit;
  return std::max(0.0, limit_ - Elapsed());
}

bool TRunControl::TimeUp() const { return HasLimit() && Elapsed() >= limit_; }

bool TRunControl::ReportDue() const {
  return !lastReport_ || Elapsed() - *lastReport_ >= ReportInterval;
}

void TRunControl::Report(TRunProgress progress, bool force) {
  if (!sink_ || (!force && !ReportDue())) return;
  progress.Seconds = Elapsed();
  lastReport_ = progress.Seconds;
  sink_(progress);
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

int ThreadCount(std::optional<int> threads) {
  if (!threads) return std::min(UsableCores(), kMaxThreads);
  return std::clamp(*threads, 1, kMaxThreads);
}

}  // namespace tolvane
