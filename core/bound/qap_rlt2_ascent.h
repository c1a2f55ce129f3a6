// The dual ascent on the level-2 reformulation-linearisation of a node's subproblem (Adams,
// Guignard, Hahn & Hightower, EJOR 180, 2007; the steps as Hahn, Zhu, Guignard, Hightower &
// Saltzman, INFORMS J. Computing 24, 2012, give them for level 3): over the level-1 dual
// ascent's linear costs (a free element on a free position) and pair costs (two of them), a
// cost for every three free elements on three free positions. Call a free element on a free
// position a pair; three pairs that can stand together form a triple.
//
// A triple has one cost in the block of each two of its pairs: the block of two pairs is the
// (m-2) x (m-2) assignment problem of the third pair, and a placement that holds both pairs
// uses one cell of each of its rows. An iteration
//  1. solves every block's assignment problem, leaves its reduced costs and gives its value,
//     half each, to the two pair costs of its pairs (either order);
//  2. solves each pair's (m-1) x (m-1) problem over its pair costs, leaving the reduced costs
//     and adding the value to the pair's linear cost;
//  3. solves the assignment problem of the linear costs, whose value is added to the bound;
// then, before the next, spreads each linear cost over the rows of its pair costs, the two
// pair costs of each block over the block's rows, and shares the three costs of each triple
// evenly among its three blocks. Each step rewrites the objective of every placement unchanged
// with the costs left non-negative, so the bound is exact in integers, never above the optimum
// and never falls. The costs are first multiplied by a power of two (see ScaleCosts) and the
// bound rounded down from that grain: small whole costs spread over many cells would otherwise
// fall into remainders and the ascent stall (on nug20 at its first iteration's bound). The
// first iteration is the level-1 ascent's first (Gilmore-Lawler with exact
// pair problems); the blocks and the sharing of triples are what level 2 adds.
//
// Memory: m^2 (m-1)^2 / 2 blocks of (m-2)^2 64-bit costs (one block for both orders of its
// pairs, as the pair costs of either order share their block), about 0.97 GB at m = 26; past
// kMaxRlt2FreeElements the bound refuses. Time: O(m^7) per iteration.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "bound/node_split.h"
#include "bound/qap_assignment.h"
#include "problem/qap_instance.h"
#include "problem/qap_work_form.h"
#include "problem/result.h"
#include "run/run_control.h"

namespace tolvane {

// What the level-2 ascent may hold for its costs.
inline constexpr std::uint64_t kRlt2MemoryBudget = std::uint64_t{1} << 30;  // 1 GiB

// Bytes the ascent holds for m free elements: the triples' blocks, the pair costs and their
// index.
constexpr std::uint64_t Rlt2Bytes(int m) {
  const auto u = static_cast<std::uint64_t>(m < 2 ? 2 : m);
  const std::uint64_t blocks = u * u * (u - 1) * (u - 1) / 2;
  return blocks * (u - 2) * (u - 2) * 8 + u * u * u * u * (8 + 4);
}

// The most the costs are scaled by (see ScaleCosts).
inline constexpr std::int64_t kRlt2MaxGrain = std::int64_t{1} << 20;

// The most free elements whose costs fit kRlt2MemoryBudget.
inline constexpr int kMaxRlt2FreeElements = 26;
static_assert(Rlt2Bytes(kMaxRlt2FreeElements) <= kRlt2MemoryBudget &&
              Rlt2Bytes(kMaxRlt2FreeElements + 1) > kRlt2MemoryBudget);

struct TRlt2Bound {
  std::int64_t Bound = 0;  // in form units, on every placement that keeps the node's pins
  int Iterations = 0;      // full iterations behind it
};

class TQapRlt2Ascent {
 public:
  explicit TQapRlt2Ascent(const TQapWorkForm& form);

  // Bound on every placement that keeps element i on positionOf[i] wherever that is >= 0,
  // after the given number of iterations (at least 1). Stops early once the bound reaches
  // stopAt, or when run (if given) ends: the first iteration always completes, and a stop
  // within a later one gives the last full iteration's bound. byIteration (if given) receives
  // the bound after each full iteration. Refuses (OutOfRange) more than kMaxRlt2FreeElements
  // free elements.
  TResult<TRlt2Bound, TProblemFault> Bound(
      const std::int16_t* positionOf, int iterations, const TRunControl* run = nullptr,
      std::int64_t stopAt = std::numeric_limits<std::int64_t>::max(),
      std::vector<std::int64_t>* byIteration = nullptr);

 private:
  static std::size_t Idx(int i) { return static_cast<std::size_t>(i); }
  // The pair of free element r on free position c.
  int PairOf(int r, int c) const { return r * m_ + c; }
  // Lists the free and fixed elements and the free positions; returns the cost among the
  // fixed elements.
  std::int64_t Gather(const std::int16_t* positionOf);
  // Linear costs (the diagonal term and the exact cost with the fixed elements), pair costs
  // and the blocks' index.
  void Costs(const std::int16_t* positionOf);
  // Multiplies the costs by the returned grain, a power of two up to kRlt2MaxGrain that keeps
  // every number the ascent forms within kMaxQapReach: the costs are spread over up to
  // 3 (m-2) (m-1) cells, and whole numbers that small would lose their shape to the rounding.
  std::int64_t ScaleCosts();
  // The least completion with two free elements (the node is then solved exactly).
  std::int64_t TwoFree() const;
  // The iteration's steps (see the file's head); false when run ended on the way.
  bool BlocksToPairs(const TRunControl* run);
  void PairsToLinear();
  void LinearToPairs();
  void PairsToBlocks();
  bool ShareTriples(const TRunControl* run);

  const TQapWorkForm& form_;
  int n_ = 0;
  int m_ = 0;
  TQapAssignment assignment_;
  std::vector<std::int64_t> linear_;   // m^2: pair a
  std::vector<std::int64_t> pair_;     // m^4: pair a (first) with pair b
  std::vector<std::int64_t> triple_;   // the blocks
  std::vector<std::int32_t> blockOf_;  // m^4: block of pairs a and b, -1 when they clash
  std::vector<std::int64_t> sub_;
  TNodeSplit node_;
};

}  // namespace tolvane
