#include "usecases/optimum_proof.h"

#include <utility>

#include "bound/lower_bound.h"
#include "problem/placement.h"

namespace tolvane {

TResult<TOptimumProof, TProblemFault> ProveOptimum(const TQapInstance& instance,
                                                   const TOptimumProofRequest& request,
                                                   TRunControl& run) {
  TOptimumProof proof;
  proof.Start = request.Start.empty()
                    ? WithFixedPairs(OrderPlacement(instance).Placement, request.Fixed)
                    : request.Start;
  TSearchThenProveOptions options;
  options.Seed = request.Seed;
  options.Threads = request.Threads;
  options.Fixed = request.Fixed;
  auto result = SearchThenProve(instance, proof.Start, options, run);
  if (!result) return result.Failure();
  proof.StartObjective = QapObjective(instance, proof.Start);
  proof.Result = std::move(*result);
  proof.BoundSource = proof.Result.BoundBy ? BoundMethodName(*proof.Result.BoundBy) : "proof";
  return proof;
}

}  // namespace tolvane
