// Settings of the branch and bound itself; the defaults are the tuned ones (the measurements
// behind those of the quadratic programming bound: bench/results/exact-tuning.txt). Depths
// count fixed elements from the root's pins.
#pragma once

#include <cstdint>
#include <limits>

namespace tolvane {

struct TQapProofTuning {
  // Nodes this shallow hand their children to the shared pool, where the threads take the
  // least bound first, so that the global bound rises as the top of the tree closes.
  int PoolDepth = 3;
  // A worker counts its nodes into the shared total, and publishes its stack's least bound,
  // once per this many nodes.
  int NodeBatch = 64;

  // Nodes shallower than this choose their branching line by the children's own bounds rather
  // than by the reduced costs. That costs O(m^5) a node, so it goes shallower as n grows.
  int StrongDepth(int n) const { return n <= 20 ? 3 : n <= 30 ? 1 : 0; }

  // Nodes with at least this many free elements are also bounded by the quadratic programming
  // bound, where their subtrees are large enough to repay its cost: from 16 elements on (below,
  // the trees are small and Gilmore-Lawler alone is fastest), on more of the tree from 18 on,
  // where the subtrees are larger; never when no matrix is symmetric, where the bound does not
  // hold.
  int QuadraticFreeElements(int n, bool symmetric) const {
    if (!symmetric || n < 16) return std::numeric_limits<int>::max();
    if (n < 18) return (7 * n + 9) / 10;
    return (11 * n + 10) / 20;
  }
  // Where the size chose those nodes, the bound is judged by what it saves over windows of
  // this many calls, and tried on one node in QuadraticProbe while it does not pay.
  std::uint64_t QuadraticWindow = 1000;
  std::uint64_t QuadraticProbe = 32;
  // The children a call must spare on average to pay: from 18 elements a spared child stands
  // for a larger subtree, so fewer suffice.
  std::uint64_t QuadraticSpared(int n) const { return n < 18 ? 5 : 2; }
  // Frank-Wolfe steps of the bound at one node at most.
  int NodeQuadraticSteps = 50;

  // Up to this size the root's dual ascent runs beside the workers, with this many rounds up
  // to 20 elements and fewer above, so that it stays short beside the proof.
  int MaxDualAscentSize = 32;
  int DualAscentRounds(int n) const { return n <= 20 ? 30 : 5; }

  // The nodes left open when a run ends are evaluated for a better bound for at most this long,
  // so that a stop stays prompt.
  int CloseOpenNodesMilliseconds = 200;

  // Knuth's probes for the time left take at most this share of the proof's time on the
  // calling thread, begin after EstimateAfter seconds (a shorter proof pays nothing for them)
  // and say nothing before EstimateProbes are done.
  double EstimateShare = 0.05;
  double EstimateAfter = 0.5;
  std::uint64_t EstimateProbes = 20;
  std::uint64_t EstimateSeed = 0x5eed;
};

}  // namespace tolvane
