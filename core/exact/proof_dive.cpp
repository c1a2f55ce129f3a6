#include "exact/proof_dive.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tolvane::proof {
namespace {

// The least bound is pushed last, so explored first. Near the root the children go to the
// shared pool.
void PushChildren(std::vector<TChild>& children, std::int16_t* positionOf, int m, TNodeStack& stack,
                  const TDiveShared& shared) {
  std::sort(children.begin(), children.end(),
            [](const TChild& x, const TChild& y) { return x.Bound > y.Bound; });
  if (shared.Size - m - shared.Pinned < shared.Tuning.PoolDepth) {
    shared.Pool.PushChildren(children, positionOf, shared.Size);
    return;
  }
  for (const TChild& child : children) {
    positionOf[child.Element] = static_cast<std::int16_t>(child.Position);
    stack.Push(positionOf, child.Bound);
    positionOf[child.Element] = -1;
  }
}

}  // namespace

void Dive(int t, TWorker& worker, TNodeStack& stack, const TDiveShared& shared) {
  std::vector<std::int16_t> positionOf(static_cast<std::size_t>(shared.Size));
  std::uint64_t counted = 0;
  const auto batch = static_cast<std::uint64_t>(shared.Tuning.NodeBatch);
  for (;;) {
    if (stack.Empty() && !shared.Pool.Take(t, stack, shared.Stop)) break;
    if (shared.Stop.load(std::memory_order_relaxed)) break;
    const std::int64_t inherited = stack.Pop(positionOf.data());
    if (shared.Step.Expand(worker, positionOf.data(), inherited)) {
      PushChildren(worker.Children, positionOf.data(), worker.Bounder.FreeCount(), stack, shared);
    }
    if (++counted == batch) {
      shared.Nodes += counted;
      counted = 0;
      shared.Pool.Publish(t, stack.MinBound());
    }
    // Hand the oldest open node to a waiting thread.
    shared.Pool.HandOff(stack);
  }
  shared.Nodes += counted;
}

}  // namespace tolvane::proof
