#include "improve/method_runner.h"

#include "common/guarded_command.h"

#include <QMetaObject>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tolvane {

double TRunResult::LowerBound() const {
  return BoundObjective ? 0.5 * static_cast<double>(*BoundObjective)
                        : std::numeric_limits<double>::quiet_NaN();
}

// ---- TMethodRunner -------------------------------------------------------------------------

TMethodRunner::TMethodRunner(QObject* parent) : QObject(parent) {}

TMethodRunner::~TMethodRunner() { Stop(); }

void TMethodRunner::Start(TMethod method, double seconds) {
  if (Running_) throw std::logic_error("a run is going already");
  Join();
  const std::uint64_t generation = ++Generation_;
  Run_.emplace(seconds, [this, generation](const TRunProgress& progress) {
    Post(generation, [this, progress] { emit Progressed(progress); });
  });
  Thread_ = std::thread([this, generation, method = std::move(method), run = *Run_]() mutable {
    const auto deliver = [this, generation](std::function<void()> call) {
      Post(generation, [this, call = std::move(call)] {
        Running_ = false;
        Join();
        call();
      });
    };
    try {
      TMethodOutcome outcome = method(run);
      if (outcome) {
        deliver([this, result = std::move(*outcome)] { emit Finished(result); });
      } else {
        deliver(
            [this, message = QString::fromStdString(outcome.Message())] { emit Failed(message); });
      }
    } catch (...) {
      // A bug in the method (or memory exhausted): it reaches the dialog like any failure.
      deliver([this, message = ExceptionReportText(std::current_exception())] {
        emit Failed(message);
      });
    }
  });
  // Only a thread that did start makes a run: a failed start (no threads left) throws and
  // leaves the runner idle.
  Running_ = true;
}

void TMethodRunner::Cancel() {
  if (Run_) Run_->RequestStop();
}

void TMethodRunner::Stop() {
  Cancel();
  Join();
  ++Generation_;
  Running_ = false;
}

void TMethodRunner::Post(std::uint64_t generation, std::function<void()> call) {
  QMetaObject::invokeMethod(
      this,
      [this, generation, call = std::move(call)] {
        if (generation == Generation_) call();
      },
      Qt::QueuedConnection);
}

void TMethodRunner::Join() {
  if (Thread_.joinable()) Thread_.join();
}

}  // namespace tolvane
