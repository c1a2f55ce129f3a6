// Proving the optimum: a short search from a start, then the branch and bound from its
// placement, with the relaxations raising the bound beside both (exact/search_then_prove.h);
// what `solve` prints and «Доказать оптимум» shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exact/search_then_prove.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/result.h"
#include "run/run_control.h"

namespace tolvane {

struct TOptimumProofRequest {
  // Where the search starts; empty for the ordering rule's placement with the pins applied
  // after it.
  std::vector<int> Start;
  TFixedPairs Fixed;
  std::optional<int> Threads;  // the proof's; every usable core when not given
  std::uint64_t Seed = TSearchThenProveOptions{}.Seed;
};

struct TOptimumProof {
  std::vector<int> Start;           // where the search began
  std::int64_t StartObjective = 0;  // twice L of Start
  TSearchThenProveResult Result;
  // The bound method that gave Result.BoundObjective by its registry name, or "proof" when the
  // proof's tree raised the bound above them.
  std::string BoundSource;
};

// SearchThenProve of the request under run; fails as it does.
TResult<TOptimumProof, TProblemFault> ProveOptimum(const TQapInstance& instance,
                                                   const TOptimumProofRequest& request,
                                                   TRunControl& run);

}  // namespace tolvane
