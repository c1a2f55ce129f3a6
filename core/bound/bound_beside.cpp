#include "bound/bound_beside.h"

#include <algorithm>
#include <utility>

#include "bound/quadratic_bound.h"

namespace tolvane {

TBoundBeside::TBoundBeside(const TQapInstance& instance, const TFixedPairs& fixed,
                           TLowerBound start, double seconds)
    : start_(start), rising_(start.Objective), run_(seconds) {
  auto form = MakeQapWorkForm(instance);
  if (!form || !form->Symmetric || !CheckFixedPairs(fixed, instance.Size)) return;
  thread_ = std::jthread(
      [this, form = std::move(*form), pinned = PinnedPositions(fixed, instance.Size)]() mutable {
        try {
          QuadraticProgrammingBound(form, pinned, run_, 1000000, &rising_);
        } catch (...) {
          error_ = std::current_exception();
        }
      });
}

TBoundBeside::~TBoundBeside() {
  run_.RequestStop();
  if (thread_.joinable()) thread_.join();
}

double TBoundBeside::SecondsBeside(double methodSeconds) {
  return std::min(methodSeconds, std::max(0.05, 0.1 * methodSeconds));
}

TLowerBound TBoundBeside::Finish() {
  run_.RequestStop();
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  const std::int64_t reached = rising_.load();
  if (reached > start_.Objective) return {reached, TBoundMethod::QuadraticProgramming};
  return start_;
}

}  // namespace tolvane
