// The quadratic programming bound at the proof's nodes near the root: whether a node gets it
// (where the size chose the nodes, only while it pays), and what it does there.
#pragma once

#include <atomic>
#include <cstdint>

#include "exact/proof_branching.h"
#include "exact/proof_tuning.h"
#include "problem/qap_work_form.h"
#include "run/run_control.h"

namespace tolvane::proof {

// Where the size chose the nodes, the bound is judged by what it saves, a window of calls at a
// time: a node it closes spares the children that Gilmore-Lawler's branching would have kept
// there. It is used on every such node while it spares enough children a call, and on one in
// QuadraticProbe otherwise, so that the next window judges it again. Shared by the workers.
class TQuadraticGate {
 public:
  // onTrial: chosen by the size, so judged by its results; otherwise it is used on every node.
  TQuadraticGate(const TQapProofTuning& tuning, int n, bool onTrial)
      : window_(tuning.QuadraticWindow),
        probe_(tuning.QuadraticProbe),
        toSpare_(tuning.QuadraticSpared(n)),
        onTrial_(onTrial) {}

  // True when the bound is to be tried on the worker's node.
  bool Pays(const TWorker& worker) {
    if (!onTrial_ || on_.load(std::memory_order_relaxed)) return true;
    if (worker.Beside) return false;
    return probes_.fetch_add(1, std::memory_order_relaxed) % probe_ == 0;
  }

  // Counts one call that spared this many children.
  void Judge(int spared);

 private:
  const std::uint64_t window_;
  const std::uint64_t probe_;
  const std::uint64_t toSpare_;
  const bool onTrial_;
  std::atomic<bool> on_{true};
  std::atomic<std::uint64_t> calls_{0}, spared_{0}, probes_{0};
};

// A few Frank-Wolfe steps from the parent's last iterate at the node worker.Bounder last
// evaluated, stopped once the question is settled: true when the bound closes the node.
// Otherwise it raises node.Bound and the reduced costs of the node's children, so that fewer
// of them are kept. run stops it with the proof, so that a large node never delays a stop.
bool QuadraticCuts(const TQapWorkForm& form, const TQapProofTuning& tuning, TWorker& worker,
                   const std::int16_t* positionOf, TNodeFigures& node, TQuadraticGate& gate,
                   TRunControl& run);

}  // namespace tolvane::proof
