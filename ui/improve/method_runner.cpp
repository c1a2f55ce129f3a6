#include "improve/method_runner.h"

#include <QMetaObject>
#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvane {

namespace {

// Progress reaches the UI at most this often; the UI shows it at least ten times a second.
constexpr std::chrono::milliseconds kPostEvery{25};

}  // namespace

// ---- TRunControl ---------------------------------------------------------------------------

TQapProgressCallback TRunControl::Callback() {
  return [this](const TQapProgress& progress) { return Report(progress); };
}

bool TRunControl::Report(const TQapProgress& progress) {
  TRunProgress next = Last_;
  next.Seconds = progress.Seconds;
  next.Iterations = progress.Iterations;
  next.BestLength = progress.BestLength;
  return Update(next);
}

bool TRunControl::Update(const TRunProgress& progress) {
  Last_ = progress;
  const auto now = std::chrono::steady_clock::now();
  if (now - LastPost_ >= kPostEvery) {
    LastPost_ = now;
    PostProgress();
  }
  return !Cancelled();
}

void TRunControl::ReportBound(double bound) {
  Last_.LowerBound = bound;
  PostProgress();
}

void TRunControl::PostProgress() {
  Runner_.Post(Generation_,
               [runner = &Runner_, report = Last_] { emit runner->Progressed(report); });
}

bool TRunControl::Cancelled() const { return Runner_.Cancel_.load(std::memory_order_relaxed); }

// ---- TMethodRunner -------------------------------------------------------------------------

TMethodRunner::TMethodRunner(QObject* parent) : QObject(parent) {}

TMethodRunner::~TMethodRunner() { Stop(); }

void TMethodRunner::Start(TMethod method) {
  if (Running_) throw std::logic_error("a run is going already");
  Join();
  Cancel_.store(false);
  Running_ = true;
  const std::uint64_t generation = ++Generation_;
  Thread_ = std::thread([this, generation, method = std::move(method)] {
    const auto deliver = [this, generation](std::function<void()> call) {
      Post(generation, [this, call = std::move(call)] {
        Running_ = false;
        Join();
        call();
      });
    };
    TRunControl control(*this, generation);
    try {
      TRunResult result = method(control);
      deliver([this, result = std::move(result)] { emit Finished(result); });
    } catch (const std::exception& e) {
      deliver([this, message = QString::fromUtf8(e.what())] { emit Failed(message); });
    } catch (...) {
      deliver([this] { emit Failed(QStringLiteral("unknown exception")); });
    }
  });
}

void TMethodRunner::Cancel() { Cancel_.store(true); }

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
