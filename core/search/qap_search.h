// Improvement search for a placement: robust tabu search over exchanges of two elements in
// one or more threads that share their best placement and a pool of elite placements, and
// restart from perturbations and crossovers of them (see qap_search.cpp for the method).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/qap_work_form.h"
#include "problem/result.h"
#include "run/run_control.h"

namespace tolvane {

// Settings of the method itself; the defaults are the tuned ones.
struct TQapSearchTuning {
  // Tabu tenure drawn from [TenureMin * n, TenureMax * n] and drawn again every
  // 2 * TenureMax * n iterations.
  double TenureMin = 0.2;
  double TenureMax = 0.5;
  // An exchange that puts both elements on positions they have not held for
  // AspirationFactor * n^2 iterations is made whatever its cost.
  double AspirationFactor = 5.0;
  // Iterations without a new best, in multiples of n, before the search restarts from a
  // perturbation of the best placement; 0 never restarts. Beyond StagnationFullSize movable
  // elements the threshold shrinks as 1 / n^2 (an iteration costs n^2), so that a restart
  // comes after about the time it does at that size, yet never below StagnationLeast * n.
  double StagnationFactor = 200;
  int StagnationFullSize = 256;
  double StagnationLeast = 2;
  // Random exchanges applied in a restart, as fractions of n.
  double PerturbMin = 0.2;
  double PerturbMax = 0.5;
  // Share of restarts from a crossover of two elite placements rather than from a
  // perturbation of the best.
  double CrossoverShare = 0.5;
};

struct TQapSearchOptions {
  // Iteration budget (exchanges made, all threads together); 0 for none. With a budget and a
  // run control without a time limit or stop, the result depends on Seed, Iterations and
  // Threads alone.
  std::uint64_t Iterations = 0;
  std::uint64_t Seed = 1;
  // Threads that search together, 1 .. kMaxThreads. Each holds O(n^2) memory of its own.
  int Threads = 1;
  // The search ends as soon as it reaches a placement whose objective (twice L) is at most
  // this (a known bound, or a target); a target at or above the start's returns the start.
  std::optional<std::int64_t> TargetObjective;
  // A known lower bound on the objective, carried in the progress record for the gap.
  std::optional<std::int64_t> BoundObjective;
  // A lower bound on the objective that another thread raises while the search runs (such as
  // TBoundBeside's): the progress record carries the higher of it and BoundObjective, and the
  // search ends once its best placement reaches it (that placement is then optimal).
  const std::atomic<std::int64_t>* RisingBound = nullptr;
  // Pinned elements: the search starts from the start with these applied (WithFixedPairs)
  // and never moves them.
  TFixedPairs Fixed;
  TQapSearchTuning Tuning;
};

struct TQapSearchResult {
  std::vector<int> Placement;  // element i on position Placement[i]
  double Length = 0;           // L of Placement, the nearest double (for drawing)
  std::int64_t Objective = 0;  // twice L, exact (QapLengthText writes L exactly)
  std::uint64_t Iterations = 0;
  std::uint64_t Restarts = 0;  // of all threads
  double Seconds = 0;          // this search's own time
  bool Cancelled = false;      // the run's stop flag ended it
};

using TQapSearchRun = TResult<TQapSearchResult, TProblemFault>;

// Searches for a placement shorter than start (with options.Fixed applied) that keeps
// options.Fixed, and returns the best one found; never longer than that start. Ends at run's time
// limit or stop flag, at the iteration budget or the target, whichever comes first, and reports
// progress through run about every 50 ms from the calling thread. Fails when instance fails the
// range rule (MakeQapWorkForm), start is not one of its placements or the fixed pairs fail
// CheckFixedPairs.
TQapSearchRun ImproveQapPlacement(const TQapInstance& instance, const std::vector<int>& start,
                                  const TQapSearchOptions& options, TRunControl& run);
// The same for a problem already checked, whose pins options.Fixed must be; fails only when
// start is not one of its placements.
TQapSearchRun ImproveQapPlacement(const TCheckedQapProblem& problem, const std::vector<int>& start,
                                  const TQapSearchOptions& options, TRunControl& run);

}  // namespace tolvane
