// A short search, then the proof: what "prove the optimum" means for the window and the
// terminal alike. The root bound comes first (it is also the search's target); the search
// makes kSearchIterationsPerElement exchanges per element from the given start in at most half
// of the run's time, and the proof starts from its placement with the rest.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "bound/lower_bound.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/result.h"
#include "run/run_control.h"
#include "search/qap_search.h"

namespace tolvane {

// The search's budget: short beside the proof that follows it, and the same placement every
// run for the same seed.
inline constexpr std::uint64_t kSearchIterationsPerElement = 5000;

struct TSearchThenProveOptions {
  std::uint64_t Seed = 1;      // the search's
  std::optional<int> Threads;  // the proof's; every usable core when not given (ThreadCount)
  TFixedPairs Fixed;           // pinned elements, kept by the search, the bound and the proof
};

struct TSearchThenProveResult {
  std::vector<int> Placement;        // the best placement found: element i on Placement[i]
  std::int64_t Objective = 0;        // twice L of Placement, exact
  std::int64_t SearchObjective = 0;  // twice L of the search's placement, where the proof began
  std::int64_t BoundObjective = 0;   // twice a lower bound on L, never below the root bound;
                                     // equals Objective when Proven
  bool Proven = false;               // no placement is shorter than Placement
  std::uint64_t Iterations = 0;      // exchanges the search made
  std::uint64_t Nodes = 0;           // nodes the proof evaluated (0 when it did not begin)
  double Seconds = 0;                // the whole call's time
  bool Cancelled = false;            // the run's stop flag ended it (the proof does not begin
                                     // when it is raised during the search)
  bool TimedOut = false;             // the run's time limit ended the proof
  // The root bound that gave BoundObjective (the quick ones or the relaxations beside the
  // proof); nothing when the proof's tree raised it above them.
  std::optional<TBoundMethod> BoundBy;
};

using TSearchThenProveRun = TResult<TSearchThenProveResult, TProblemFault>;

// Up to this many free elements a whole proof on one thread, from a poor start and with no
// search before it, takes a small fraction of a second (the times: docs/performance.md, by
// bench/qap_exact_bench BM_ProofOfFreeElements): there a search is replaced by the proof,
// which also says that it is optimal.
inline constexpr int kProofAtOnceFreeElements = 10;

// True when the pins (which must pass CheckFixedPairs) leave between 2 and
// kProofAtOnceFreeElements elements free.
bool ProvenAtOnce(const TQapInstance& instance, const TFixedPairs& fixed);

// What a search runs instead where ProvenAtOnce holds: the root bound, then the proof from
// start (with the pins applied) on one thread under run, reporting Stage Proof. Its result has
// no iterations and SearchObjective is start's. Fails as SearchThenProve does.
TSearchThenProveRun ProveAtOnce(const TQapInstance& instance, const std::vector<int>& start,
                                const TFixedPairs& fixed, TRunControl& run);

// The search before a proof (here, and before a proof saved as it goes or split into parts):
// kSearchIterationsPerElement exchanges per element from start on one thread, keeping the pins,
// ending early at boundObjective or at the rising bound when given (a placement that reaches
// either is optimal); within run's time.
TQapSearchRun SearchBeforeProof(const TQapInstance& instance, const std::vector<int>& start,
                                const TFixedPairs& fixed, std::int64_t boundObjective,
                                std::uint64_t seed, TRunControl& run,
                                const std::atomic<std::int64_t>* rising = nullptr);
// The same for a problem already checked, keeping its pins.
TQapSearchRun SearchBeforeProof(const TCheckedQapProblem& problem, const std::vector<int>& start,
                                std::int64_t boundObjective, std::uint64_t seed, TRunControl& run,
                                const std::atomic<std::int64_t>* rising = nullptr);

// ADMM steps the doubly nonnegative relaxation is given beside a proof, within the run's time:
// its bound still rises past them but slowly, while the proof loses the core it takes.
inline constexpr int kBesideSteps = 500;

// How long the relaxations work beside a proof (TBoundBeside) of instance with fixed pinned,
// within remaining seconds (kNoLimit for none): kBesideSteps steps of the doubly nonnegative
// relaxation where it works beside, at least TBoundBeside::SecondsBeside of a limited run.
double SecondsBesideProof(const TQapInstance& instance, const TFixedPairs& fixed, double remaining);

// Searches from start, then proves the search's placement optimal, within run's time limit
// and until its stop flag, while the relaxations raise the root bound beside both. Progress
// goes through run from the calling thread: Stage Search with the root bound, then Stage Proof
// with the search's iterations and a bound never below the root bound reached so far. Fails as the
// search and the proof do: OutOfRange for an instance outside the range rule (MakeQapWorkForm's
// message), NotAPlacement for a start that is not one of its placements, and, once the search is
// done, OutOfRange past kMaxExactSize elements.
TSearchThenProveRun SearchThenProve(const TQapInstance& instance, const std::vector<int>& start,
                                    const TSearchThenProveOptions& options, TRunControl& run);

}  // namespace tolvane
