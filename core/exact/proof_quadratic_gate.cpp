#include "exact/proof_quadratic_gate.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "bound/quadratic_bound.h"

namespace tolvane::proof {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// The start for a node from its parent's last iterate, when the worker holds its parent: the
// parent's iterate without the row and column of the one pair the node adds. Empty otherwise.
// Iterates of nodes no deeper than this one are dropped (their subtrees are done).
void StartFromParent(TWorker& worker, const std::int16_t* positionOf, int n, int placed) {
  worker.QuadraticStart.clear();
  auto& starts = worker.QuadraticStarts;
  while (!starts.empty() && starts.back().Placed >= placed) starts.pop_back();
  if (starts.empty() || starts.back().Placed != placed - 1) return;
  const auto& parent = starts.back();
  int element = -1;
  for (int i = 0; i < n; ++i) {
    if (parent.PositionOf[Idx(i)] == positionOf[i]) continue;
    if (parent.PositionOf[Idx(i)] >= 0 || element >= 0) return;
    element = i;
  }
  if (element < 0) return;
  // The new pair's row and column among the parent's free elements and positions.
  const int position = positionOf[element];
  int r = element, c = position;
  for (int i = 0; i < n; ++i) {
    const int at = parent.PositionOf[Idx(i)];
    if (at < 0) continue;
    if (i < element) --r;
    if (at < position) --c;
  }
  worker.QuadraticStart = ChildStart(parent.Last, n - placed + 1, r, c);
}

}  // namespace

void TQuadraticGate::Judge(int spared) {
  spared_.fetch_add(static_cast<std::uint64_t>(spared), std::memory_order_relaxed);
  if (calls_.fetch_add(1, std::memory_order_relaxed) + 1 != window_) return;
  // The one thread that completed the window judges it and opens the next (what others count
  // meanwhile may fall into either: a judgement, not a bound, rests on it).
  const std::uint64_t windowSpared = spared_.exchange(0, std::memory_order_relaxed);
  calls_.store(0, std::memory_order_relaxed);
  on_.store(windowSpared >= toSpare_ * window_, std::memory_order_relaxed);
}

bool QuadraticCuts(const TQapWorkForm& form, const TQapProofTuning& tuning, TWorker& worker,
                   const std::int16_t* positionOf, TNodeFigures& node, TQuadraticGate& gate,
                   TRunControl& run) {
  const int n = form.Size;
  worker.Pinned.assign(positionOf, positionOf + n);
  TQuadraticBoundLimits limits;
  limits.MaxIterations = tuning.NodeQuadraticSteps;
  limits.Cutoff = node.Best;
  limits.ChildBounds = true;
  limits.Cache = &worker.QuadraticCache;
  const int m = worker.Bounder.FreeCount();
  StartFromParent(worker, positionOf, n, n - m);
  limits.Start = &worker.QuadraticStart;
  limits.Last = &worker.QuadraticLast;
  const TQuadraticBoundRun quadratic = QuadraticProgrammingBound(form, worker.Pinned, run, limits);
  const bool closed = quadratic.Bound && *quadratic.Bound >= node.Best;
  if (!closed && quadratic.Bound) {
    worker.QuadraticStarts.push_back(
        {n - m, std::vector<std::int16_t>(positionOf, positionOf + n), worker.QuadraticLast});
  }
  // What the cut saved: the children Gilmore-Lawler's branching would have kept.
  if (!worker.Beside) gate.Judge(closed ? FewestChildren(worker, node.Best - node.Own) : 0);
  if (!quadratic.Bound) return false;
  if (closed) return true;
  node.Bound = std::max(node.Bound, *quadratic.Bound);
  // Both list the free elements and positions in ascending order.
  if (quadratic.ChildBounds.size() != Idx(m * m)) return false;
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      const std::int64_t child = quadratic.ChildBounds[Idx(r * m + c)];
      if (child > node.Own) worker.Bounder.RaiseReduced(r, c, child - node.Own);
    }
  }
  return false;
}

}  // namespace tolvane::proof
