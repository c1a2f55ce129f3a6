// What the proof does at one node: its Gilmore-Lawler bound against the incumbent, the
// placement its assignment gives, the quadratic programming bound where it pays, and the
// children of the branching line chosen, strong near the root and by reduced costs below.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "exact/proof_branching.h"
#include "exact/proof_quadratic_gate.h"
#include "exact/proof_tuning.h"
#include "problem/qap_symmetry.h"
#include "problem/qap_work_form.h"
#include "run/run_control.h"

namespace tolvane::proof {

// Where the node rule's depths count from and which nodes get the quadratic programming bound.
struct TNodeStepSettings {
  int SplitRoot = 0;      // fixed elements of the tree's root; strong branching counts from it
  int QuadraticFree = 0;  // nodes with at least this many free elements try the quadratic bound
  bool JudgeQuadratic = true;  // keep the bound only while it pays (chosen by the size)
};

class TNodeStep {
 public:
  // A placement below the incumbent found at a node, with its objective in form units.
  using TOffer = std::function<void(const std::vector<int>& placement, std::int64_t objective)>;

  // best: the incumbent's objective in form units, read at every node; stop ends strong
  // branching early; offer takes the placements below best.
  TNodeStep(const TQapWorkForm& form, const TQapProofTuning& tuning,
            const TNodeStepSettings& settings, const std::atomic<std::int64_t>& best,
            const std::atomic<bool>& stop, TOffer offer);

  // Evaluates one node; true when some of its children may hold a shorter placement, then
  // listed in worker.Children.
  bool Expand(TWorker& worker, std::int16_t* positionOf, std::int64_t inherited);

  // Ends the quadratic programming bound's steps at once (the proof is stopping).
  void Stop() { quadraticRun_.RequestStop(); }

 private:
  // Offers the placement the node's assignment gives (often good, and exact when one element
  // is left); returns the incumbent's objective after it.
  std::int64_t OfferAssignment(TWorker& worker, const std::int16_t* positionOf, std::int64_t best);

  const TQapWorkForm& form_;
  const TQapProofTuning& tuning_;
  const int n_;
  const int splitRoot_;
  const int strongDepth_;
  const int quadraticFree_;
  TQuadraticGate quadraticGate_;
  // The nodes' quadratic programming bounds: no limit of their own (their steps are few), and
  // stopped with the proof, so that a large node never delays a stop.
  TRunControl quadraticRun_;
  const TQapSymmetry elementSymmetry_;
  const TQapSymmetry positionSymmetry_;
  const std::atomic<std::int64_t>& best_;
  const std::atomic<bool>& stop_;
  const TOffer offer_;
};

}  // namespace tolvane::proof
