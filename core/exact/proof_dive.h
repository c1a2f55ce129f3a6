// A worker's dive: depth first through the subtrees it takes from the shared pool, the children
// of the nodes near the root given back to the pool and the rest kept on its own stack, until
// the proof is done or stopped.
#pragma once

#include <atomic>
#include <cstdint>

#include "exact/proof_node_pool.h"
#include "exact/proof_node_step.h"
#include "exact/proof_shared_pool.h"
#include "exact/proof_tuning.h"

namespace tolvane::proof {

// What the workers share for their dives.
struct TDiveShared {
  TNodeStep& Step;
  TSharedPool& Pool;
  const std::atomic<bool>& Stop;
  std::atomic<std::uint64_t>& Nodes;  // counted in batches of Tuning.NodeBatch
  const TQapProofTuning& Tuning;
  int Size = 0;    // n
  int Pinned = 0;  // the root's fixed elements; the pool's depth counts from there
};

// Worker t's dive on stack, with worker evaluating its nodes.
void Dive(int t, TWorker& worker, TNodeStack& stack, const TDiveShared& shared);

}  // namespace tolvane::proof
