// Runs a long core method (the placement search, or any method with the same progress
// callback) on a thread of its own, and reports to the thread that owns the runner through
// queued calls: progress while it runs, then the result or the failure.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "search/qap_search.h"

namespace tolvane {

inline constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// Where a run stands. Values not known yet are NoValue.
struct TRunProgress {
  double Seconds = 0;
  std::uint64_t Iterations = 0;
  double BestLength = NoValue;
  double LowerBound = NoValue;
  std::uint64_t Nodes = 0;  // nodes of a proof evaluated so far
};

// What a method hands back: its best placement (element i on position Placement[i]) and the
// figures that go with it.
struct TRunResult {
  std::vector<int> Placement;
  double Length = 0;
  double LowerBound = NoValue;
  std::uint64_t Iterations = 0;
  double Seconds = 0;
  bool Cancelled = false;
  std::uint64_t Nodes = 0;  // nodes a proof evaluated
  bool Proven = false;      // a proof showed that no placement is shorter
};

class TMethodRunner;

// The method's side of a run, used on the worker thread.
class TRunControl {
 public:
  // The core's progress callback: passes progress on and answers false once the run is
  // cancelled.
  TQapProgressCallback Callback();
  // A lower bound on L, once known (or improved).
  void ReportBound(double bound);
  // Any other method's progress: passed on like the core's, answers false once cancelled.
  bool Update(const TRunProgress& progress);
  bool Cancelled() const;

 private:
  friend class TMethodRunner;
  TRunControl(TMethodRunner& runner, std::uint64_t generation)
      : Runner_(runner), Generation_(generation) {}
  bool Report(const TQapProgress& progress);
  void PostProgress();

  TMethodRunner& Runner_;
  std::uint64_t Generation_;
  TRunProgress Last_;
  std::chrono::steady_clock::time_point LastPost_{};
};

// A method: runs on the worker thread, reports through the control, may throw.
using TMethod = std::function<TRunResult(TRunControl&)>;

class TMethodRunner : public QObject {
  Q_OBJECT

 public:
  explicit TMethodRunner(QObject* parent = nullptr);
  // Cancels a run that is going and waits for its thread.
  ~TMethodRunner() override;

  // Starts method on a new thread; throws std::logic_error while a run is going.
  void Start(TMethod method);
  // Asks the run to end; returns at once. The result still arrives through Finished.
  void Cancel();
  // Cancels and waits for the thread to end. What the run still reports is dropped.
  void Stop();
  // True from Start until Finished or Failed has been delivered (or Stop returned).
  bool IsRunning() const { return Running_; }

 signals:
  void Progressed(const tolvane::TRunProgress& progress);
  void Finished(const tolvane::TRunResult& result);
  void Failed(const QString& message);

 private:
  friend class TRunControl;
  // Runs on the worker thread: hands call to this object's thread, where it is dropped when
  // the run of that generation has been stopped meanwhile.
  void Post(std::uint64_t generation, std::function<void()> call);
  void Join();

  std::thread Thread_;
  std::atomic<bool> Cancel_{false};
  // Raised by Stop: queued reports of the run that was stopped are dropped.
  std::uint64_t Generation_ = 0;
  bool Running_ = false;
};

}  // namespace tolvane
