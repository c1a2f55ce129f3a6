#include "bound/bound_beside.h"

#include <algorithm>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "bound/dnn_bound.h"
#include "bound/grouped_dnn_bound.h"
#include "bound/quadratic_bound.h"

namespace tolvane {
namespace {

int FreeElements(const TQapInstance& instance, const TFixedPairs& fixed) {
  return instance.Size - static_cast<int>(fixed.size());
}

// Whether the relaxation over groups of alike elements goes beside: where it is preferred and
// its face is no larger than the plain one's at kDnnBesideFreeElements.
bool GroupedBeside(const TGroupedLifting& lifting) {
  constexpr int kFace =
      (TBoundBeside::kDnnBesideFreeElements - 1) * (TBoundBeside::kDnnBesideFreeElements - 1) + 1;
  return GroupedDnnPreferred(lifting) && lifting.FaceOrder <= kFace;
}

// Whether the plain relaxation goes beside for seconds on threads threads: up to
// kDnnBesideFreeElements, and past them (up to kMaxDnnFreeElements) where its step, on the
// symmetry's blocks where it takes them, is no longer than about the whole face's there on one
// thread (as DnnStepSeconds prices it), so that a stop waits no longer for the step under way, and
// the seconds allow twenty of those steps (else the quadratic programming bound keeps them all).
bool PlainBeside(const TQapWorkForm& form, const std::vector<int>& pinned, int free, int threads,
                 double seconds) {
  constexpr double kLongestStepBeside = 0.3;
  if (free <= TBoundBeside::kDnnBesideFreeElements) return true;
  if (free > kMaxDnnFreeElements) return false;
  const double step = DnnStepSeconds(form, pinned, threads);
  return step <= kLongestStepBeside && 20 * step <= seconds;
}

// Gives the calling thread the lowest scheduling priority (Linux keeps the nice value per
// thread). Where that fails the thread keeps its priority: it only takes a share of the cores.
void RunOnIdleCores() {
#ifdef __linux__
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  static_cast<void>(setpriority(PRIO_PROCESS, thread, 19));
#endif
}

}  // namespace

TBoundBeside::TBoundBeside(const TQapInstance& instance, const TFixedPairs& fixed,
                           TLowerBound start, double seconds, TBesidePriority priority, int threads,
                           std::shared_ptr<const TDnnState> warm)
    : start_(start), rising_(start.Objective), run_(seconds) {
  // Where the instance fails the checks, no bound rises and the grain is unknown.
  if (const auto problem = CheckQapProblem(instance, fixed)) {
    grain_ = QapObjectiveGrain(*problem);
    Start(*problem, seconds, priority, threads, std::move(warm));
  }
}

TBoundBeside::TBoundBeside(const TCheckedQapProblem& problem, TLowerBound start, double seconds,
                           TBesidePriority priority, int threads,
                           std::shared_ptr<const TDnnState> warm)
    : start_(start), grain_(QapObjectiveGrain(problem)), rising_(start.Objective), run_(seconds) {
  Start(problem, seconds, priority, threads, std::move(warm));
}

void TBoundBeside::Start(const TCheckedQapProblem& problem, double seconds,
                         TBesidePriority priority, int threads,
                         std::shared_ptr<const TDnnState> warm) {
  if (!problem.Form.Symmetric) return;
  const TQapInstance& instance = *problem.Instance;
  std::vector<int> pinned = PinnedPositions(problem.Fixed, instance.Size);
  const bool grouped = GroupedBeside(GroupedLifting(problem.Form, pinned));
  const bool doubly =
      grouped ||
      PlainBeside(problem.Form, pinned, FreeElements(instance, problem.Fixed), threads, seconds);
  const bool goesOn =
      doubly && !grouped && warm && warm->Fingerprint == DnnFingerprint(problem.Form, pinned);
  thread_ = std::jthread([this, form = problem.Form, pinned = std::move(pinned), doubly, grouped,
                          goesOn, warm = std::move(warm), seconds, priority, threads]() mutable {
    if (priority == TBesidePriority::Idle) RunOnIdleCores();
    try {
      // Most of the quadratic programming bound comes in its first steps; where the doubly
      // nonnegative relaxation follows, it has a fifth of the time, and a twentieth where the
      // relaxation goes on from an earlier run (which may not have passed it yet).
      const double share = !doubly ? 1.0 : goesOn ? 0.05 : 0.2;
      TRunControl first = run_.Stage(share * seconds);
      QuadraticProgrammingBound(form, pinned, first, {1000000, &rising_});
      if (doubly && !run_.ShouldEnd()) {
        quadraticReached_ = rising_.load();
        if (grouped) {
          GroupedDnnBound(form, pinned, run_, 1000000, &rising_);
        } else {
          dnnState_ = DoublyNonnegativeBound(form, pinned, run_,
                                             {.MaxIterations = 1000000,
                                              .Rising = &rising_,
                                              .Threads = threads,
                                              .Warm = goesOn ? warm.get() : nullptr,
                                              .KeepState = true})
                          .State;
        }
      }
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

bool TBoundBeside::DnnBesideSearch(double seconds, const TQapInstance& instance,
                                   const TFixedPairs& fixed, int threads) {
  // Priced as Start takes it: the grouped relaxation where it goes beside, else the plain one.
  const auto form = MakeQapWorkForm(instance);
  if (!form || !form->Symmetric || !CheckFixedPairs(fixed, instance.Size)) return false;
  const std::vector<int> pinned = PinnedPositions(fixed, instance.Size);
  const TGroupedLifting lifting = GroupedLifting(*form, pinned);
  if (GroupedBeside(lifting)) return 20 * GroupedDnnStepSeconds(lifting) <= seconds;
  return PlainBeside(*form, pinned, FreeElements(instance, fixed), threads, seconds) &&
         20 * DnnStepSeconds(*form, pinned, threads) <= seconds;
}

TBoundBeside::TShare TBoundBeside::ShareBesideSearch(int total, double seconds,
                                                     const TQapInstance& instance,
                                                     const TFixedPairs& fixed) {
  const int bound = std::max(1, total / 4);
  if (!DnnBesideSearch(seconds, instance, fixed, bound)) {
    return {std::max(1, total), 1, SecondsBeside(seconds)};
  }
  return {std::max(1, total - bound), bound, seconds};
}

double TBoundBeside::SecondsBesideSearch(double methodSeconds, const TQapInstance& instance,
                                         const TFixedPairs& fixed, int threads) {
  return DnnBesideSearch(methodSeconds, instance, fixed, threads) ? methodSeconds
                                                                  : SecondsBeside(methodSeconds);
}

TLowerBound TBoundBeside::Finish() {
  run_.RequestStop();
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  const std::int64_t reached = grain_.RoundUp(rising_.load());
  if (quadraticReached_ && reached > grain_.RoundUp(*quadraticReached_)) {
    return {reached, TBoundMethod::DoublyNonnegative};
  }
  if (reached > start_.Objective) return {reached, TBoundMethod::QuadraticProgramming};
  return start_;
}

}  // namespace tolvane
