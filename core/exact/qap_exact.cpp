#include "exact/qap_exact.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "bound/objective_grain.h"
#include "bound/qap_dual_ascent.h"
#include "bound/qap_node_bound.h"
#include "exact/proof_branching.h"
#include "exact/proof_dive.h"
#include "exact/proof_node_pool.h"
#include "exact/proof_node_step.h"
#include "exact/proof_open_nodes.h"
#include "exact/proof_shared_pool.h"
#include "exact/proof_tree_estimate.h"
#include "problem/qap_work_form.h"

namespace tolvane {
namespace {

using proof::TNodeStack;
using proof::TOpenNode;
using proof::TProbeRoot;
using proof::TProbeSums;
using proof::TRemainingEstimate;
using proof::TWorker;
using TClock = std::chrono::steady_clock;

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// An outside objective in form units (placements at or above it are not looked for); the
// highest value when there is none.
std::int64_t UpperCutoff(const TQapWorkForm& form, std::optional<std::int64_t> objective) {
  return objective ? form.FormValue(objective) : std::numeric_limits<std::int64_t>::max();
}

// A bound below every objective: 0 unless some entry is negative.
std::int64_t TrivialBound(const TQapWorkForm& form) {
  std::int64_t sumA = 0, maxB = 0;
  bool negative = false;
  for (const std::int64_t a : form.A) {
    sumA += a < 0 ? -a : a;
    negative = negative || a < 0;
  }
  for (const std::int64_t b : form.B) {
    maxB = std::max(maxB, b < 0 ? -b : b);
    negative = negative || b < 0;
  }
  return negative ? -sumA * maxB : 0;
}

double SecondsSince(TClock::time_point began) {
  return std::chrono::duration<double>(TClock::now() - began).count();
}

// The threaded branch and bound: workers take subtrees from the shared pool near the root and
// dive depth first below it, while the calling thread watches the run and reports progress.
class TSolver {
 public:
  TSolver(const TQapWorkForm& form, const std::vector<int>& start, const TFixedPairs& fixed,
          int threads, std::optional<std::int64_t> knownObjective,
          std::optional<std::int64_t> upperObjective, const std::vector<TQapOpenNode>& startNodes,
          const TQapProofTuning& tuning, std::optional<int> quadraticFree,
          bool judgeQuadratic = true, int splitPlaced = 0)
      : form_(form),
        tuning_(tuning),
        n_(form.Size),
        pinned_(static_cast<int>(fixed.size())),
        splitRoot_(pinned_ - std::clamp(splitPlaced, 0, pinned_)),
        threads_(threads),
        knownBound_(form.FormValue(knownObjective)),
        start_(start),
        best_(std::min(form.Objective(start), UpperCutoff(form, upperObjective))),
        bestPlacement_(start),
        step_(form, tuning_,
              proof::TNodeStepSettings{
                  splitRoot_,
                  quadraticFree.value_or(tuning.QuadraticFreeElements(form.Size, form.Symmetric)),
                  !quadraticFree && judgeQuadratic},
              best_, stop_,
              [this](const std::vector<int>& placement, std::int64_t objective) {
                Offer(placement, objective);
              }),
        shared_(threads) {
    for (int t = 0; t < threads_; ++t) stacks_.emplace_back(n_);
    // The root: every pinned element on its position, the rest free.
    root_.assign(Idx(n_), -1);
    for (const TFixedPair& pair : fixed) {
      root_[Idx(pair.Element)] = static_cast<std::int16_t>(pair.Position);
    }
    if (startNodes.empty()) {
      shared_.PushStart(TOpenNode{TrivialBound(form), root_});
    } else {
      // Subtrees of an earlier run: their bounds in form units (a whole objective times Scale
      // is still no more than every placement in them costs).
      for (const TQapOpenNode& node : startNodes) {
        TOpenNode open{form.FormValue(node.BoundObjective), std::vector<std::int16_t>(Idx(n_), -1)};
        for (const TFixedPair& pair : node.Fixed) {
          open.PositionOf[Idx(pair.Element)] = static_cast<std::int16_t>(pair.Position);
        }
        shared_.PushStart(std::move(open));
      }
    }
  }

  // Runs the workers while the calling thread reports progress and watches the run; a start
  // that already reaches the known bound needs no tree.
  TQapExactResult Run(const TQapInstance& instance, const TQapExactOptions& options,
                      TRunControl& run) {
    const double began = run.Elapsed();
    TQapExactResult result;
    if (best_.load() > knownBound_ && !Ended(run, result)) {
      std::vector<std::thread> workers;
      workers.reserve(static_cast<std::size_t>(threads_));
      for (int t = 0; t < threads_; ++t) workers.emplace_back([this, t] { Work(t); });
      // Beside them, the root's dual ascent: a bound on everything, often above the open
      // nodes' for a long while.
      std::thread ascent;
      if (n_ >= 2 && n_ <= tuning_.MaxDualAscentSize && splitRoot_ == pinned_) {
        ascent = std::thread([this] { RootAscent(); });
      }
      Watch(options, run, result);
      for (auto& worker : workers) worker.join();
      if (ascent.joinable()) ascent.join();
      if (error_) std::rethrow_exception(error_);
    }
    const std::int64_t best = best_.load();
    std::int64_t open = std::max(rootBound_.load(), knownBound_);
    if (open < best) open = std::max(open, proof::CloseOpenNodes(Open(), form_, tuning_));

    result.Placement = bestPlacement_;
    result.Objective = QapObjective(instance, result.Placement);
    // The incumbent is the placement's, or an outside objective no placement here went below.
    const bool outsideIncumbent =
        result.Placement == start_ && result.Objective * form_.Scale > best;
    if (result.Objective * form_.Scale != best && !outsideIncumbent) {
      throw std::logic_error("exact solver: objective " + std::to_string(best) +
                             " disagrees with the placement's " +
                             std::to_string(result.Objective * form_.Scale));
    }
    result.BoundObjective = ReportedBound(std::min(open, best), best);
    // Proven when the bound, rounded up to the whole objective it allows, meets the placement.
    result.Proven = result.BoundObjective >= result.Objective;
    result.Nodes = nodes_.load();
    result.Seconds = run.Elapsed() - began;
    if (result.Proven) {
      result.Cancelled = false;
      result.TimedOut = false;
    } else if (options.KeepOpenNodes) {
      result.OpenNodes = proof::OpenSubtrees(Open(), form_, best);
    }
    return result;
  }

  // The grain of the objectives of the placements searched (raises the bounds reported).
  void SetGrain(const TObjectiveGrain& grain) { grain_ = grain; }
  // A bound raised beside the proof (TQapExactOptions::RisingBound).
  void SetRisingBound(const std::atomic<std::int64_t>* rising) { rising_ = rising; }

  // Knuth's probes from the root on threads_ threads, until maxProbes are done or the run ends
  // (one at least); the calling thread reports progress.
  TQapTreeEstimate Estimate(TRunControl& run, std::uint64_t maxProbes, std::uint64_t seed) {
    // Every probe starts from the same root: it is expanded once.
    TWorker rootWorker(form_);
    const TProbeRoot root = ExpandRoot(rootWorker);
    std::atomic<std::uint64_t> tickets{0};
    std::mutex totalMutex;
    TProbeSums total;
    const auto probeLoop = [&](int t) {
      try {
        TWorker worker(form_);
        std::mt19937_64 random(seed + static_cast<std::uint64_t>(t));
        TProbeSums sums;
        // The calling thread does one probe whatever the run says, so there is an estimate.
        while ((t == 0 && sums.Count == 0) || !(run.ShouldEnd() || stop_.load())) {
          if (tickets.fetch_add(1) >= maxProbes) break;
          Probe(worker, root, random, sums);
          if (t == 0 && run.ReportDue()) run.Report(EstimateProgress());
        }
        std::lock_guard lock(totalMutex);
        total.Merge(sums);
      } catch (...) {
        EndOnError(std::current_exception());
      }
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads_; ++t) others.emplace_back(probeLoop, t);
    probeLoop(0);
    for (auto& other : others) other.join();
    if (error_) std::rethrow_exception(error_);
    return proof::TreeEstimate(total, nodes_.load());
  }

 private:
  // A bound in form units (at most best) as the objective reported: raised to the grain, but
  // never past the incumbent, which may be an outside objective off the grain.
  std::int64_t ReportedBound(std::int64_t bound, std::int64_t best) const {
    const std::int64_t objective = form_.ObjectiveAtLeast(bound);
    return std::max(objective, std::min(grain_.RoundUp(objective), form_.ObjectiveAtLeast(best)));
  }

  // True, with the reason noted in result, when the run's stop flag or time limit ends it.
  static bool Ended(const TRunControl& run, TQapExactResult& result) {
    if (run.StopRequested()) {
      result.Cancelled = true;
    } else if (run.TimeUp()) {
      result.TimedOut = true;
    }
    return result.Cancelled || result.TimedOut;
  }

  // Until the workers are done or the run ends: progress about every ReportInterval, with the
  // lock released while the run passes it on.
  void Watch(const TQapExactOptions& options, TRunControl& run, TQapExactResult& result) {
    auto lock = shared_.Lock();
    // Between reports the calling thread probes the tree for the time left (a proof from
    // subtrees of an earlier run has no root to probe from).
    std::optional<TRemainingEstimate> estimate;
    if (options.StartNodes.empty()) estimate.emplace(form_, tuning_, run.Elapsed());
    watched_ = &run;
    // An incumbent that reaches the bound beside is optimal.
    while (!shared_.DoneLocked() && !Ended(run, result) && best_.load() > RisingBound()) {
      if (run.ReportDue()) {
        TRunProgress progress = ProgressLocked(options);
        if (estimate) progress.RemainingSeconds = estimate->Remaining(nodes_.load(), run.Elapsed());
        lock.unlock();
        run.Report(progress);
        lock.lock();
        if (shared_.DoneLocked() || Ended(run, result)) break;
      }
      if (estimate && estimate->Due(run.Elapsed())) {
        lock.unlock();
        ProbeBeside(*estimate, run);
        lock.lock();
        continue;
      }
      shared_.WaitLocked(lock, std::min(TRunControl::ReportInterval, run.RemainingSeconds()));
    }
    stop_ = true;
    step_.Stop();
    shared_.WakeAll();
  }

  // The root expanded by worker, and the time that took.
  TProbeRoot ExpandRoot(TWorker& worker) {
    TProbeRoot root;
    std::vector<std::int16_t> positionOf = root_;
    const auto began = TClock::now();
    step_.Expand(worker, positionOf.data(), TrivialBound(form_));
    root.Seconds = SecondsSince(began);
    root.Children = worker.Children;
    return root;
  }

  void Probe(TWorker& worker, const TProbeRoot& root, std::mt19937_64& random, TProbeSums& sums) {
    proof::Probe(worker, root_, root, random, sums, watched_, nodes_,
                 [this](TWorker& w, std::int16_t* positionOf, std::int64_t inherited) {
                   step_.Expand(w, positionOf, inherited);
                 });
  }

  // One probe of the estimate for the time left (a fresh root first, when the incumbent
  // changed).
  void ProbeBeside(TRemainingEstimate& estimate, TRunControl& run) {
    const double began = run.Elapsed();
    try {
      const std::int64_t best = best_.load();
      if (estimate.Incumbent != best) {
        estimate.Incumbent = best;
        estimate.Sums = TProbeSums{};
        estimate.Root = ExpandRoot(estimate.Worker);
      } else {
        Probe(estimate.Worker, estimate.Root, estimate.Random, estimate.Sums);
      }
    } catch (...) {
      EndOnError(std::current_exception());
    }
    estimate.Spent += run.Elapsed() - began;
  }

  TRunProgress ProgressLocked(const TQapExactOptions& options) const {
    TRunProgress progress;
    progress.Stage = TRunStage::Proof;
    progress.Iterations = options.PriorIterations;
    progress.Nodes = nodes_.load();
    const std::int64_t best = best_.load();
    progress.BestObjective = best / form_.Scale;
    const std::int64_t open = std::max(shared_.LeastBoundLocked(best),
                                       std::min(best, std::max(rootBound_.load(), knownBound_)));
    progress.BoundObjective = ReportedBound(std::max(open, std::min(best, RisingBound())), best);
    progress.Threads = threads_;
    return progress;
  }

  TRunProgress EstimateProgress() const {
    TRunProgress progress;
    progress.Stage = TRunStage::Proof;
    progress.Nodes = nodes_.load();
    progress.BestObjective = best_.load() / form_.Scale;
    progress.Threads = threads_;
    return progress;
  }

  // The bound beside the proof in form units, raised to the grain; the lowest value without.
  std::int64_t RisingBound() const {
    if (rising_ == nullptr) return std::numeric_limits<std::int64_t>::min();
    return form_.FormValue(grain_.RoundUp(rising_->load(std::memory_order_relaxed)));
  }

  // The nodes left open; once the workers are joined.
  proof::TOpenNodes Open() const { return {shared_.Nodes(), stacks_, n_}; }

  void RootAscent() {
    try {
      TQapDualAscent ascent(form_);
      rootBound_ = ascent.Bound(root_.data(), tuning_.DualAscentRounds(n_), best_.load(), &stop_);
    } catch (...) {
      EndOnError(std::current_exception());
    }
  }

  void Work(int t) {
    try {
      TWorker worker(form_);
      proof::Dive(t, worker, stacks_[Idx(t)],
                  proof::TDiveShared{step_, shared_, stop_, nodes_, tuning_, n_, pinned_});
    } catch (...) {
      EndOnError(std::current_exception());
    }
  }

  // What escaped a thread (out of memory) ends the proof; Run rethrows the first one.
  void EndOnError(std::exception_ptr error) {
    auto lock = shared_.Lock();
    if (!error_) error_ = std::move(error);
    stop_ = true;
    shared_.EndLocked();
  }

  // A new incumbent; one that reaches the known bound or the one beside is optimal and ends
  // the proof.
  void Offer(const std::vector<int>& placement, std::int64_t objective) {
    {
      std::lock_guard lock(bestMutex_);
      if (objective >= best_.load()) return;
      best_ = objective;
      bestPlacement_ = placement;
    }
    if (objective <= knownBound_ || objective <= RisingBound()) {
      auto lock = shared_.Lock();
      stop_ = true;
      shared_.EndLocked();
    }
  }

  const TQapWorkForm& form_;
  const TQapProofTuning tuning_;
  const int n_;
  const int pinned_;     // elements the root already fixes; depths count from there
  const int splitRoot_;  // the fixed elements of the split's root (pinned_ in a whole proof)
  const int threads_;
  const std::int64_t knownBound_;  // in form units; the lowest value when none is known
  TObjectiveGrain grain_;
  const std::atomic<std::int64_t>* rising_ = nullptr;  // objective units
  const TRunControl* watched_ = nullptr;               // the run Watch watches, while it does
  std::vector<std::int16_t> root_;
  const std::vector<int> start_;

  std::atomic<std::int64_t> best_;
  std::mutex bestMutex_;
  std::vector<int> bestPlacement_;

  std::atomic<bool> stop_{false};
  proof::TNodeStep step_;
  proof::TSharedPool shared_;  // its lock also guards error_
  std::atomic<std::uint64_t> nodes_{0};
  std::atomic<std::int64_t> rootBound_{std::numeric_limits<std::int64_t>::min()};
  std::vector<TNodeStack> stacks_;
  std::exception_ptr error_;
};

}  // namespace

namespace {

// What the proof checks of a problem before it forms it: the size.
TResult<void, TProblemFault> CheckSize(const TQapInstance& instance) {
  if (instance.Size > kMaxExactSize) {
    return {TProblemFault::OutOfRange, "the proof takes at most " + std::to_string(kMaxExactSize) +
                                           " elements, not " + std::to_string(instance.Size)};
  }
  return {};
}

// The checks every entry makes; the checked problem when they pass.
TResult<TCheckedQapProblem, TProblemFault> CheckedProblem(const TQapInstance& instance,
                                                          const std::vector<int>& start,
                                                          const TQapExactOptions& options) {
  if (auto size = CheckSize(instance); !size) return size.Failure();
  auto form = MakeQapRunForm(instance, start, options.Fixed);
  if (!form) return form.Failure();
  return TCheckedQapProblem{&instance, options.Fixed, std::move(*form)};
}

// What the proof checks beside its problem: the start and the subtrees to go on from.
TResult<void, TProblemFault> CheckRunOptions(const TCheckedQapProblem& problem,
                                             const std::vector<int>& start,
                                             const TQapExactOptions& options) {
  const TQapInstance& instance = *problem.Instance;
  if (auto size = CheckSize(instance); !size) return size.Failure();
  if (options.Fixed != problem.Fixed) {
    throw std::logic_error("exact solver: the pins are not the checked problem's");
  }
  if (auto placement = CheckStartPlacement(instance, start); !placement) {
    return placement.Failure();
  }
  for (const TQapOpenNode& node : options.StartNodes) {
    if (auto checked = CheckFixedPairs(node.Fixed, instance.Size); !checked) {
      return checked.Failure();
    }
    for (const TFixedPair& pin : options.Fixed) {
      if (std::find(node.Fixed.begin(), node.Fixed.end(), pin) == node.Fixed.end()) {
        return {TProblemFault::BadFixedPairs, "an open subtree does not keep the fixed pairs"};
      }
    }
  }
  return {};
}

}  // namespace

TResult<TQapExactResult, TProblemFault> SolveQapExact(const TQapInstance& instance,
                                                      const std::vector<int>& start,
                                                      const TQapExactOptions& options,
                                                      TRunControl& run) {
  const auto problem = CheckedProblem(instance, start, options);
  if (!problem) return problem.Failure();
  return SolveQapExact(*problem, start, options, run);
}

TResult<TQapExactResult, TProblemFault> SolveQapExact(const TCheckedQapProblem& problem,
                                                      const std::vector<int>& start,
                                                      const TQapExactOptions& options,
                                                      TRunControl& run) {
  if (auto checked = CheckRunOptions(problem, start, options); !checked) return checked.Failure();
  TSolver solver(problem.Form, WithFixedPairs(start, options.Fixed), options.Fixed,
                 ThreadCount(options.Threads), options.BoundObjective, options.UpperObjective,
                 options.StartNodes, options.Tuning, options.QuadraticFreeElements, true,
                 options.SplitPlaced);
  solver.SetGrain(QapObjectiveGrain(problem));
  solver.SetRisingBound(options.RisingBound);
  return solver.Run(*problem.Instance, options, run);
}

TResult<TQapTreeEstimate, TProblemFault> EstimateQapProofTree(
    const TQapInstance& instance, const std::vector<int>& start, const TQapExactOptions& options,
    std::uint64_t probes, std::uint64_t seed, TRunControl& run) {
  const auto problem = CheckedProblem(instance, start, options);
  if (!problem) return problem.Failure();
  if (auto checked = CheckRunOptions(*problem, start, options); !checked) return checked.Failure();
  // Probes meet the levels of the tree in other proportions than a proof does, so they would
  // judge the quadratic programming bound by other calls: it stays on every node the size
  // chooses.
  TSolver solver(problem->Form, WithFixedPairs(start, options.Fixed), options.Fixed,
                 ThreadCount(options.Threads), options.BoundObjective, options.UpperObjective, {},
                 options.Tuning, options.QuadraticFreeElements, false, options.SplitPlaced);
  return solver.Estimate(run, std::max<std::uint64_t>(probes, 1), seed);
}

}  // namespace tolvane
