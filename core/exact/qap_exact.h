// Exact branch and bound for the placement problem: proves a placement optimal, or reports
// the best placement found with the best lower bound reached when stopped early.
//
// Each node fixes some elements on positions; its bound is the Gilmore-Lawler bound of what
// is left (qap_node_bound.h). A node branches on the element (row) or position (column)
// whose children survive the reduced-cost test in the fewest cases, so every child whose
// bound already reaches the incumbent is dropped without being evaluated, and the tree stays
// narrow; children that symmetries of the matrices make equivalent are explored once.
// Threads share the incumbent and a pool of the subtrees near the root, taken least bound
// first. A proof stopped early reports the least bound over the nodes left open, or the
// root's dual ascent bound (qap_dual_ascent.h) when that is higher.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "problem/qap_instance.h"

namespace tolvane {

// Where a running proof stands; handed to the progress callback.
struct TQapExactProgress {
  std::uint64_t Nodes = 0;  // nodes evaluated so far
  double BestLength = 0;    // L of the incumbent
  double LowerBound = 0;    // no placement is shorter than this (L)
  double Seconds = 0;       // time since the proof began
};

// Called about every 50 ms on the thread that called SolveQapExact; returning false stops
// the proof, which then returns the incumbent and the bound reached.
using TQapExactProgressCallback = std::function<bool(const TQapExactProgress&)>;

struct TQapExactOptions {
  // Time limit in seconds; infinity runs until the proof is complete.
  double Seconds = std::numeric_limits<double>::infinity();
  // Worker threads; 0 uses every core.
  int Threads = 0;
  TQapExactProgressCallback Progress;
};

struct TQapExactResult {
  std::vector<int> Placement;  // the best placement found: element i on position Placement[i]
  double Length = 0;           // L of Placement, computed afresh from the instance
  bool Proven = false;         // no placement is shorter than Placement
  double LowerBound = 0;       // no placement is shorter than this; equals Length when Proven
  std::uint64_t Nodes = 0;     // nodes evaluated
  double Seconds = 0;
  bool Cancelled = false;  // the progress callback asked to stop
  bool TimedOut = false;   // the time limit ended the proof
};

// Proves start (or a shorter placement found on the way) optimal, within the time limit.
// Throws std::invalid_argument when start is not a placement of instance or when the
// instance's entries are too large for exact 64-bit arithmetic.
TQapExactResult SolveQapExact(const TQapInstance& instance, const std::vector<int>& start,
                              const TQapExactOptions& options = {});

}  // namespace tolvane
