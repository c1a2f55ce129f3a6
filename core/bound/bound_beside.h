// A lower bound that rises on a thread of its own beside a long method (the search, the proof):
// the quadratic programming bound, then for the rest of its time the doubly nonnegative
// relaxation, each certified at every step, published through an atomic the method reads
// (TQapSearchOptions::RisingBound) for its progress and as its finish line.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "bound/dnn_bound.h"
#include "bound/lower_bound.h"
#include "bound/objective_grain.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "run/run_control.h"

namespace tolvane {

// How the thread beside shares the cores: as an equal of the method's threads, or only with
// what they leave idle (the lowest scheduling priority), so that the method is never slower
// for it.
enum class TBesidePriority { Equal, Idle };

class TBoundBeside {
 public:
  // Starts from start (a bound already known, such as QapLowerBound's) and works for at most
  // seconds on threads threads (the doubly nonnegative relaxation's; the quadratic
  // programming bound takes one), or not at all where the bound does not apply (both matrices
  // asymmetric) or the instance fails the range rule. With warm, the state an earlier run on
  // the same problem and pins ended in (DnnState), the doubly nonnegative relaxation goes on
  // from it after a shorter while of the quadratic programming bound; a state of another
  // problem is ignored.
  TBoundBeside(const TQapInstance& instance, const TFixedPairs& fixed, TLowerBound start,
               double seconds, TBesidePriority priority = TBesidePriority::Equal, int threads = 1,
               std::shared_ptr<const TDnnState> warm = nullptr);
  // The same for a problem already checked (which outlives the constructor only).
  TBoundBeside(const TCheckedQapProblem& problem, TLowerBound start, double seconds,
               TBesidePriority priority = TBesidePriority::Equal, int threads = 1,
               std::shared_ptr<const TDnnState> warm = nullptr);
  // Stops the thread (within one Frank-Wolfe or ADMM step) and waits for it.
  ~TBoundBeside();

  // The most free elements for which the doubly nonnegative relaxation always works beside a
  // method (it takes up to kMaxDnnFreeElements alone): a stop waits for the step under way, and
  // up to this size one ADMM step on one thread stays short (its times: docs/performance.md).
  // Past it the relaxation goes beside where its step (on the symmetry's blocks where a run
  // takes them, on its threads) is no longer than the whole face's at this size on one thread.
  static constexpr int kDnnBesideFreeElements = 40;
  // Whether the doubly nonnegative relaxation works beside a search of seconds on threads
  // threads: over groups of alike elements (bound/grouped_dnn_bound.h) where that is preferred
  // and its face is no larger than the plain one's at kDnnBesideFreeElements, else the plain
  // one as above; where the time allows twenty of its steps (fewer certify little, each priced
  // by DnnStepSeconds on the problem), as Best takes it. Never where C and D are asymmetric.
  static bool DnnBesideSearch(double seconds, const TQapInstance& instance,
                              const TFixedPairs& fixed, int threads);
  // How a search on total threads for seconds shares them with the bound beside it: where the
  // doubly nonnegative relaxation works beside (DnnBesideSearch on that share) the bound takes
  // a quarter of them, at least one, and the search the rest, at least one; elsewhere the
  // search takes them all (the quadratic programming bound's short while beside, on one thread
  // more, is not counted). BoundSeconds is SecondsBesideSearch's.
  struct TShare {
    int SearchThreads = 1;
    int BoundThreads = 1;
    double BoundSeconds = 0;
  };
  static TShare ShareBesideSearch(int total, double seconds, const TQapInstance& instance,
                                  const TFixedPairs& fixed);
  // The share of a proof's time the bound takes beside it: short, since most of the quadratic
  // programming bound comes in its first hundred steps (docs/performance.md), and the proof
  // wants every core.
  static double SecondsBeside(double methodSeconds);
  // The share beside a search on threads threads: the whole of its time where the doubly
  // nonnegative relaxation works beside (a search meets the best placements early and the
  // relaxation rises for as long as it runs), SecondsBeside otherwise.
  static double SecondsBesideSearch(double methodSeconds, const TQapInstance& instance,
                                    const TFixedPairs& fixed, int threads = 1);
  TBoundBeside(const TBoundBeside&) = delete;
  TBoundBeside& operator=(const TBoundBeside&) = delete;

  const std::atomic<std::int64_t>& Rising() const { return rising_; }
  // Stops the thread and returns the bound reached (raised to the objectives' grain) and the
  // method that gave it; rethrows what escaped the thread (out of memory).
  TLowerBound Finish();
  // After Finish: where the doubly nonnegative relaxation ended, for a later run to go on from;
  // nothing when it did not run.
  const std::shared_ptr<const TDnnState>& DnnState() const { return dnnState_; }

 private:
  // Starts the thread where the bound applies.
  void Start(const TCheckedQapProblem& problem, double seconds, TBesidePriority priority,
             int threads, std::shared_ptr<const TDnnState> warm);

  TLowerBound start_;
  TObjectiveGrain grain_;
  std::atomic<std::int64_t> rising_;
  // Where the quadratic programming bound ended, when the doubly nonnegative one went on.
  std::optional<std::int64_t> quadraticReached_;
  std::shared_ptr<const TDnnState> dnnState_;
  TRunControl run_;
  std::exception_ptr error_;
  std::jthread thread_;
};

}  // namespace tolvane
