// Exact branch and bound for the placement problem: proves a placement optimal, or reports
// the best placement found with the best lower bound reached when stopped early.
//
// Each node fixes some elements on positions; its bound is the Gilmore-Lawler bound of what
// is left (qap_node_bound.h), and near the root, where it pays, also the quadratic
// programming bound (quadratic_bound.h), whose reduced costs bound the children as well. A
// node branches on the element (row) or position (column) whose children survive the
// reduced-cost test in the fewest cases, so every child whose bound already reaches the
// incumbent is dropped without being evaluated, and the tree stays narrow; children that
// symmetries of the matrices make equivalent are explored once.
// Threads share the incumbent and a pool of the subtrees near the root, taken least bound
// first. A proof stopped early reports the least bound over the nodes left open, or the
// root's dual ascent bound (bound/qap_dual_ascent.h) when that is higher.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "exact/proof_tuning.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/qap_work_form.h"
#include "problem/result.h"
#include "run/run_control.h"

namespace tolvane {

// Positions are held in 16 bits at every node.
inline constexpr int kMaxExactSize = 32767;

// A subtree of the proof left open: the elements its root fixes (the pins among them) and a
// bound on every placement in it.
struct TQapOpenNode {
  TFixedPairs Fixed;
  std::int64_t BoundObjective = 0;  // twice L
};

struct TQapExactOptions {
  // Worker threads; every usable core when not given (ThreadCount).
  std::optional<int> Threads;
  // A lower bound on the objective (twice L) known beforehand, such as the root bound: the
  // bound reported and returned never falls below it, and a placement that reaches it ends
  // the proof.
  std::optional<std::int64_t> BoundObjective;
  // A lower bound on the objective that another thread raises while the proof runs (such as
  // TBoundBeside's): the progress record carries the higher of it and the proof's own, and
  // the proof ends once its incumbent reaches it. The result's bound is the proof's own.
  const std::atomic<std::int64_t>* RisingBound = nullptr;
  // Exchanges a search made earlier in the same run, carried in the progress record.
  std::uint64_t PriorIterations = 0;
  // Pinned elements: only placements that keep them count, and the start has them applied
  // (WithFixedPairs); the known bound must be one of this restricted problem.
  TFixedPairs Fixed;
  // An objective reached elsewhere (by another part of a split proof): only placements below
  // it are looked for. When none is found, the result keeps the start and its BoundObjective
  // says how far below UpperObjective the placements here may lie (UpperObjective itself when
  // the tree was searched to the end).
  std::optional<std::int64_t> UpperObjective;
  // Go on from these subtrees (the open nodes of an earlier run of the same problem, pins and
  // start) instead of the root; each must keep the pins.
  std::vector<TQapOpenNode> StartNodes;
  // Return the subtrees left open when the run ends early (for a checkpoint).
  bool KeepOpenNodes = false;
  // Of Fixed, the elements a split placed below the proof's own pins (a part of a split proof):
  // the depths that choose strong branching count from the split's root, so a part does not
  // repeat the branching of the levels above it, and the root's dual ascent, a bound on the
  // part as a whole, is left out (the split's bound of the part stands in for it).
  int SplitPlaced = 0;
  // Nodes with at least this many free elements are also bounded by the quadratic programming
  // bound (symmetric problems only); chosen from the size when not given.
  std::optional<int> QuadraticFreeElements;
  // The branch and bound's own settings.
  TQapProofTuning Tuning;
};

struct TQapExactResult {
  std::vector<int> Placement;       // the best placement found: element i on Placement[i]
  std::int64_t Objective = 0;       // twice L of Placement, exact
  std::int64_t BoundObjective = 0;  // twice a lower bound on L; equals Objective when Proven
  bool Proven = false;              // no placement is shorter than Placement
  std::uint64_t Nodes = 0;          // nodes evaluated
  double Seconds = 0;               // the proof's own time
  bool Cancelled = false;           // the run's stop flag ended it
  bool TimedOut = false;            // the run's time limit ended it
  // With KeepOpenNodes: every subtree not yet searched, when the run ended early. Together with
  // Placement they hold every placement that may be shorter than Placement.
  std::vector<TQapOpenNode> OpenNodes;
};

// Proves start (or a shorter placement found on the way) optimal, until the run's time limit
// or stop flag; reports progress (Stage Proof) through run about every 50 ms from the calling
// thread. Fails when instance fails the range rule (MakeQapWorkForm) or has more than
// kMaxExactSize elements (OutOfRange), when start is not one of its placements
// (NotAPlacement) or when the fixed pairs fail CheckFixedPairs (BadFixedPairs).
TResult<TQapExactResult, TProblemFault> SolveQapExact(const TQapInstance& instance,
                                                      const std::vector<int>& start,
                                                      const TQapExactOptions& options,
                                                      TRunControl& run);
// The same for a problem already checked, whose pins options.Fixed must be: fails as above
// but for the range rule and the pins.
TResult<TQapExactResult, TProblemFault> SolveQapExact(const TCheckedQapProblem& problem,
                                                      const std::vector<int>& start,
                                                      const TQapExactOptions& options,
                                                      TRunControl& run);

// Knuth's estimate of the size of a proof's tree before running it (D. E. Knuth, "Estimating
// the efficiency of backtrack programs", Mathematics of Computation 29, 1975), as the
// planners of the nug30 proof used it (Anstreicher, Brixius, Goux & Linderoth, 2002). A probe
// walks from the root into one child at random, by the proof's own node rule; the product of
// the children counts along its way, summed over its nodes, is an unbiased estimate of the
// number of nodes, and weighted by each node's measured time, of the proof's CPU seconds.
struct TQapLevelEstimate {
  double Nodes = 0;    // nodes at one depth below the root (the mean of the probes' estimates)
  double Seconds = 0;  // and the CPU seconds spent on them
};

struct TQapTreeEstimate {
  std::uint64_t Probes = 0;
  std::uint64_t Expanded = 0;  // nodes the probes evaluated below the root
  double Nodes = 0;            // the mean of the probes' estimates, and its standard error
  double NodesError = 0;
  double Seconds = 0;  // CPU seconds of one thread, the same way
  double SecondsError = 0;
  std::vector<TQapLevelEstimate> Levels;  // by depth, from the root (depth 0)
};

// The tree that proves start's objective (or options.UpperObjective when lower) optimal with
// options' pins and node rule, estimated from up to probes probes on options' threads until
// the run ends (one at least), reporting progress like the proof; seed chooses the paths.
// Where the size chooses the nodes of the quadratic programming bound, it bounds every one
// of them (a proof keeps it only while it pays, so it may take the tree without it where
// that is smaller). StartNodes are not used; SplitPlaced is, so that the tree below a node of
// a larger proof (its pins) is estimated by the rule that proof applies there. Fails as
// SolveQapExact does.
TResult<TQapTreeEstimate, TProblemFault> EstimateQapProofTree(const TQapInstance& instance,
                                                              const std::vector<int>& start,
                                                              const TQapExactOptions& options,
                                                              std::uint64_t probes,
                                                              std::uint64_t seed, TRunControl& run);

}  // namespace tolvane
