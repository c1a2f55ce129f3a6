// The one control of a long method (the search, the proof, the search before a proof): a time
// limit, a stop flag and one progress record, computed in one place and shown alike by the
// window, the terminal, the tests and the benchmarks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace tolvane {

// What a run is doing when it reports.
enum class TRunStage { Search, Proof };

// Where a long method stands. Lengths are kept as objectives (twice L), exact at any size.
struct TRunProgress {
  TRunStage Stage = TRunStage::Search;
  double Seconds = 0;                          // since the run began, every stage included
  std::uint64_t Iterations = 0;                // exchanges the search made, all threads together
  std::uint64_t Nodes = 0;                     // nodes the proof evaluated
  std::optional<std::int64_t> BestObjective;   // twice L of the best placement so far
  std::optional<std::int64_t> BoundObjective;  // twice a lower bound on L
  int Threads = 1;                             // threads at work
  // A proof's estimate of the seconds it still needs (Knuth's estimate of its tree against the
  // nodes done and their pace); nothing before it has one.
  std::optional<double> RemainingSeconds;

  // How far above the optimum the best placement lies at most, in percent of the bound.
  std::optional<double> GapPercent() const;
};

// (best - bound) / bound * 100 for objectives: 0 when best <= bound, nothing when the bound is
// not positive and best lies above it (no finite percentage holds then).
std::optional<double> GapPercent(std::int64_t bestObjective, std::int64_t boundObjective);

// A day in seconds: the longest time limit the front ends take, and a unit of the time left.
inline constexpr double kSecondsPerDay = 24 * 60 * 60;

// Receives the progress of a run, on the thread that runs the method's own loop.
using TProgressSink = std::function<void(const TRunProgress&)>;

// Owned by whoever starts a run and handed to the method by reference. The time limit and the
// stop flag end the run; Report passes progress on at most every ReportInterval. RequestStop
// may be called from any thread and from a signal handler (a lock-free atomic store).
class TRunControl {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr double kNoLimit = std::numeric_limits<double>::infinity();
  static constexpr double ReportInterval = 0.05;

  // seconds: the time limit from now (kNoLimit for none); sink: where progress goes.
  explicit TRunControl(double seconds = kNoLimit, TProgressSink sink = {});

  // A stage of this run: the same stop flag, sink and clock (progress counts the whole run's
  // seconds), with a time limit of at most seconds from now and never past this run's.
  TRunControl Stage(double seconds) const;

  double Elapsed() const;           // seconds since the run began
  double RemainingSeconds() const;  // until the limit, at least 0 (kNoLimit without one)
  bool HasLimit() const { return limit_ != kNoLimit; }
  bool TimeUp() const;

  void RequestStop() const { stop_->store(true, std::memory_order_relaxed); }
  bool StopRequested() const { return stop_->load(std::memory_order_relaxed); }
  // The method ends now: stopped or out of time.
  bool ShouldEnd() const { return StopRequested() || TimeUp(); }

  // True when a report would be passed on now: the first one, or ReportInterval after the last.
  bool ReportDue() const;
  // Stamps progress with Elapsed() and passes it to the sink when due, or always when forced.
  void Report(TRunProgress progress, bool force = false);

 private:
  TRunControl(const TRunControl& run, double seconds);

  std::shared_ptr<std::atomic<bool>> stop_;
  TProgressSink sink_;
  TClock::time_point start_;  // the run's start, shared by its stages
  double limit_;              // seconds after start_
  mutable std::optional<double> lastReport_;
};

// The threads this process may run on (its CPU affinity), at least 1: what "every core" means
// everywhere in the program.
int UsableCores();

// Most threads a method takes: each holds O(n^2) of its own.
inline constexpr int kMaxThreads = 256;

// threads when given (clamped to 1 .. kMaxThreads), else UsableCores().
int ThreadCount(std::optional<int> threads);

}  // namespace tolvane
