// Runs a long core method (the placement search, the proof) on a thread of its own under one
// run control, and reports to the thread that owns the runner through queued calls: progress
// while it runs, then the result or the failure.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bound/dnn_bound.h"
#include "problem/qap_instance.h"
#include "problem/result.h"
#include "run/run_control.h"

namespace tolvane {

// What a method hands back: its best placement (element i on position Placement[i]) and the
// figures that go with it, lengths as exact objectives (twice L).
struct TRunResult {
  std::vector<int> Placement;
  std::int64_t Objective = 0;                  // twice L of Placement
  std::optional<std::int64_t> BoundObjective;  // twice a lower bound on L, when known
  std::uint64_t Iterations = 0;
  std::uint64_t Nodes = 0;  // nodes a proof evaluated
  double Seconds = 0;
  bool Cancelled = false;  // Стоп ended it
  bool Proven = false;     // a proof showed that no placement is shorter
  std::string
      BoundMethod;  // what gave it: "glb", "eigen", "qpb", "dnn" or "proof" (BoundMethodName)
  // Where the doubly nonnegative relaxation beside a search ended, for the next run to go on.
  std::shared_ptr<const TDnnState> DnnState;

  // L and the bound as the nearest double (for the chart); NaN for no bound.
  double Length() const { return 0.5 * static_cast<double>(Objective); }
  double LowerBound() const;
};

// A method: runs on the worker thread under the run's control (time limit, Стоп, progress);
// a fault of the input comes back as its message, an exception means a bug.
using TMethodOutcome = TResult<TRunResult, TProblemFault>;
using TMethod = std::function<TMethodOutcome(TRunControl& run)>;

class TMethodRunner : public QObject {
  Q_OBJECT

 public:
  explicit TMethodRunner(QObject* parent = nullptr);
  // Cancels a run that is going and waits for its thread.
  ~TMethodRunner() override;

  // Starts method on a new thread with a time limit of seconds; throws std::logic_error while
  // a run is going. Progress is passed on every TRunControl::ReportInterval at most.
  void Start(TMethod method, double seconds = TRunControl::kNoLimit);
  // Asks the run to end (the run control's stop flag); returns at once. The result still
  // arrives through Finished.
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
  // Runs on the worker thread: hands call to this object's thread, where it is dropped when
  // the run of that generation has been stopped meanwhile.
  void Post(std::uint64_t generation, std::function<void()> call);
  void Join();

  std::thread Thread_;
  // The control of the run going (its copies share the stop flag).
  std::optional<TRunControl> Run_;
  // Raised by Stop: queued reports of the run that was stopped are dropped.
  std::uint64_t Generation_ = 0;
  bool Running_ = false;
};

}  // namespace tolvane
