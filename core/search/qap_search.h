// Improvement search for a placement: robust tabu search over exchanges of two elements in
// one or more threads that share their best placement and a pool of elite placements, and
// restart from perturbations and crossovers of them (see qap_search.cpp for the method).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "problem/qap_instance.h"

namespace tolvane {

// Where a running search stands; handed to the progress callback.
struct TQapProgress {
  std::uint64_t Iterations = 0;    // exchanges made so far, all threads together
  double BestLength = 0;           // L of the best placement so far
  double Seconds = 0;              // time since the search began
  std::int64_t BestObjective = 0;  // twice BestLength, exact
  int Threads = 1;                 // threads searching
};

// Called about every 50 ms while the search runs, always on the thread that called
// ImproveQapPlacement; returning false cancels the search, which then returns the best
// placement found so far.
using TQapProgressCallback = std::function<bool(const TQapProgress&)>;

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
  // perturbation of the best placement; 0 never restarts.
  double StagnationFactor = 200;
  // Random exchanges applied in a restart, as fractions of n.
  double PerturbMin = 0.2;
  double PerturbMax = 0.5;
  // Share of restarts from a crossover of two elite placements rather than from a
  // perturbation of the best.
  double CrossoverShare = 0.5;
};

struct TQapSearchOptions {
  // Time budget in seconds; used only when Iterations is 0.
  double Seconds = 1.0;
  // Iteration budget (exchanges made, all threads together); when nonzero it is the only
  // budget, and the result depends on Seed, Iterations and Threads alone.
  std::uint64_t Iterations = 0;
  std::uint64_t Seed = 1;
  // Threads that search together, at least 1. Each holds O(n^2) memory of its own.
  int Threads = 1;
  // The search ends as soon as it reaches a placement this short (a known bound or target).
  // Any value but NaN: -inf never stops it, a target at or above the start's length (+inf
  // too) returns the start at once.
  double TargetLength = -std::numeric_limits<double>::infinity();
  TQapProgressCallback Progress;
  TQapSearchTuning Tuning;
};

struct TQapSearchResult {
  std::vector<int> Placement;  // element i on position Placement[i]
  double Length = 0;           // L of Placement, computed afresh (nearest double)
  std::int64_t Objective = 0;  // twice L, exact (QapLengthText writes L exactly)
  std::uint64_t Iterations = 0;
  double Seconds = 0;
  bool Cancelled = false;  // the progress callback asked to stop
};

// Searches for a placement shorter than start and returns the best one found; never longer
// than start. Throws std::invalid_argument when start is not a placement of instance, when
// instance fails CheckQapRange (with its message), when Threads is below 1 or TargetLength
// is NaN.
TQapSearchResult ImproveQapPlacement(const TQapInstance& instance, const std::vector<int>& start,
                                     const TQapSearchOptions& options = {});

}  // namespace tolvane
