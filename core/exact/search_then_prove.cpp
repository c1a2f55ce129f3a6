#include "exact/search_then_prove.h"

#include <algorithm>

#include "bound/bound_beside.h"
#include "bound/dnn_bound.h"
#include "bound/lower_bound.h"
#include "exact/qap_exact.h"
#include "search/qap_search.h"

namespace tolvane {

namespace {

TQapSearchOptions SearchOptionsBeforeProof(int size, const TFixedPairs& fixed,
                                           std::int64_t boundObjective, std::uint64_t seed,
                                           const std::atomic<std::int64_t>* rising) {
  TQapSearchOptions search;
  search.Iterations = kSearchIterationsPerElement * static_cast<std::uint64_t>(std::max(size, 1));
  search.Seed = seed;
  search.Threads = 1;
  search.Fixed = fixed;
  search.TargetObjective = boundObjective;
  search.BoundObjective = boundObjective;
  search.RisingBound = rising;
  return search;
}

}  // namespace

TQapSearchRun SearchBeforeProof(const TQapInstance& instance, const std::vector<int>& start,
                                const TFixedPairs& fixed, std::int64_t boundObjective,
                                std::uint64_t seed, TRunControl& run,
                                const std::atomic<std::int64_t>* rising) {
  return ImproveQapPlacement(
      instance, start, SearchOptionsBeforeProof(instance.Size, fixed, boundObjective, seed, rising),
      run);
}

TQapSearchRun SearchBeforeProof(const TCheckedQapProblem& problem, const std::vector<int>& start,
                                std::int64_t boundObjective, std::uint64_t seed, TRunControl& run,
                                const std::atomic<std::int64_t>* rising) {
  return ImproveQapPlacement(
      problem, start,
      SearchOptionsBeforeProof(problem.Form.Size, problem.Fixed, boundObjective, seed, rising),
      run);
}

double SecondsBesideProof(const TQapInstance& instance, const TFixedPairs& fixed,
                          double remaining) {
  const int free = instance.Size - static_cast<int>(fixed.size());
  const double steps = free <= TBoundBeside::kDnnBesideFreeElements
                           ? kBesideSteps * DnnStepSeconds(std::max(free, 1))
                           : 0;
  if (remaining == TRunControl::kNoLimit) return std::max(steps, 1.0);
  return std::min(remaining, std::max(steps, TBoundBeside::SecondsBeside(remaining)));
}

bool ProvenAtOnce(const TQapInstance& instance, const TFixedPairs& fixed) {
  const int free = instance.Size - static_cast<int>(fixed.size());
  return free >= 2 && free <= kProofAtOnceFreeElements && CheckFixedPairs(fixed, instance.Size);
}

TSearchThenProveRun ProveAtOnce(const TQapInstance& instance, const std::vector<int>& start,
                                const TFixedPairs& fixed, TRunControl& run) {
  const double began = run.Elapsed();
  const auto problem = CheckQapProblem(instance, fixed);
  if (!problem) return problem.Failure();
  const auto root = QapObjectiveLowerBound(*problem);
  if (!root) return root.Failure();
  TQapExactOptions exact;
  exact.Threads = 1;
  exact.BoundObjective = *root;
  exact.Fixed = fixed;
  auto proof = SolveQapExact(*problem, start, exact, run);
  if (!proof) return proof.Failure();
  TSearchThenProveResult result;
  result.Placement = std::move(proof->Placement);
  result.Objective = proof->Objective;
  result.SearchObjective = QapObjective(instance, WithFixedPairs(start, fixed));
  result.BoundObjective = std::max(*root, proof->BoundObjective);
  result.Proven = result.BoundObjective >= result.Objective;
  result.Nodes = proof->Nodes;
  result.Cancelled = !result.Proven && proof->Cancelled;
  result.TimedOut = !result.Proven && proof->TimedOut;
  result.Seconds = run.Elapsed() - began;
  return result;
}

TSearchThenProveRun SearchThenProve(const TQapInstance& instance, const std::vector<int>& start,
                                    const TSearchThenProveOptions& options, TRunControl& run) {
  const double began = run.Elapsed();
  const auto problem = CheckQapProblem(instance, options.Fixed);
  if (!problem) return problem.Failure();
  const auto root = QapLowerBound(*problem, TBoundMethod::Best);
  if (!root) return root.Failure();
  // A proof without a time limit ends proven, so the relaxation beside it only brightens the
  // figures on the way: it takes the cores the proof leaves idle. With a limit it takes its
  // share, since its bound may be the best the run can state.
  TBoundBeside beside(*problem, *root,
                      SecondsBesideProof(instance, options.Fixed, run.RemainingSeconds()),
                      run.HasLimit() ? TBesidePriority::Equal : TBesidePriority::Idle);

  TRunControl searchStage = run.Stage(run.RemainingSeconds() / 2);
  const auto searched = SearchBeforeProof(*problem, start, root->Objective, options.Seed,
                                          searchStage, &beside.Rising());
  if (!searched) return searched.Failure();

  TSearchThenProveResult result;
  result.Placement = searched->Placement;
  result.Objective = searched->Objective;
  result.SearchObjective = searched->Objective;
  result.Iterations = searched->Iterations;
  std::int64_t proofBound = root->Objective;
  if (run.StopRequested()) {
    // Stopped during the search: the proof is not begun.
    result.Cancelled = true;
  } else {
    TQapExactOptions exact;
    exact.Threads = options.Threads;
    exact.BoundObjective = root->Objective;
    exact.RisingBound = &beside.Rising();
    exact.PriorIterations = searched->Iterations;
    exact.Fixed = options.Fixed;
    auto proof = SolveQapExact(*problem, searched->Placement, exact, run);
    if (!proof) return proof.Failure();
    // The proof starts from the search's placement and never returns a longer one.
    result.Placement = std::move(proof->Placement);
    result.Objective = proof->Objective;
    proofBound = std::max(proofBound, proof->BoundObjective);
    result.Nodes = proof->Nodes;
    result.Cancelled = proof->Cancelled;
    result.TimedOut = proof->TimedOut;
  }
  // The best of the root bounds (the quick ones, raised by the relaxations) and the tree's.
  const TLowerBound reached = beside.Finish();
  result.BoundObjective = std::max(reached.Objective, proofBound);
  // On a tie the tree is named when it rose above the quick bounds (it proved as much).
  if (reached.Objective > proofBound ||
      (reached.Objective == proofBound && proofBound == root->Objective)) {
    result.BoundBy = reached.Method;
  }
  result.Proven = result.BoundObjective >= result.Objective;
  if (result.Proven) {
    result.Cancelled = false;
    result.TimedOut = false;
  }
  result.Seconds = run.Elapsed() - began;
  return result;
}

}  // namespace tolvane
