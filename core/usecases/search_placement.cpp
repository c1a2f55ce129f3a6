#include "usecases/search_placement.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "bound/bound_beside.h"
#include "bound/lower_bound.h"
#include "exact/search_then_prove.h"
#include "problem/fixed_pairs.h"
#include "problem/placement.h"
#include "problem/qap_work_form.h"
#include "search/qap_search.h"
#include "usecases/root_bound.h"

namespace tolvane {
namespace {

int FreeElements(const TQapInstance& instance, const TFixedPairs& fixed) {
  return instance.Size - static_cast<int>(fixed.size());
}

// Hands the run a progress record between stages: the start as the best so far, so that the
// caller's sink runs (and hears a stop) while nothing else reports. Forced past the run's
// interval between reports: a stop that only the sink hears (Python's Ctrl+C) is then heard
// before the next stage begins, however soon after the last report this comes.
void ReportStage(TRunControl& run, std::int64_t best, std::optional<std::int64_t> bound) {
  TRunProgress progress;
  progress.Stage = TRunStage::Search;
  progress.BestObjective = best;
  progress.BoundObjective = bound;
  run.Report(progress, true);
}

std::string BoundNoteFor(int free) {
  return "the Gilmore-Lawler and eigenvalue bounds and the bounds beside the search are left out "
         "above " +
         std::to_string(kRootBoundMostFreeElements) + " free elements (here " +
         std::to_string(free) +
         "): they take O(n^3) time, some 3 s at n = 1000, and cannot stop sooner; the bound "
         "shown is the entries' bound";
}

}  // namespace

std::int64_t EntriesBound(const TQapInstance& instance) {
  const std::size_t n = static_cast<std::size_t>(instance.Size);
  constexpr std::int64_t kHigh = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLow = std::numeric_limits<std::int64_t>::min();
  std::int64_t lowOff = kHigh, highOff = kLow, lowDiagonal = kHigh, highDiagonal = kLow;
  // Row by row, the diagonal entry apart, so that the inner loops carry no test of k == l.
  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t* row = &instance.Distances[k * n];
    lowDiagonal = std::min(lowDiagonal, row[k]);
    highDiagonal = std::max(highDiagonal, row[k]);
    for (std::size_t l = 0; l < k; ++l) {
      lowOff = std::min(lowOff, row[l]);
      highOff = std::max(highOff, row[l]);
    }
    for (std::size_t l = k + 1; l < n; ++l) {
      lowOff = std::min(lowOff, row[l]);
      highOff = std::max(highOff, row[l]);
    }
  }
  std::int64_t bound = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t* row = &instance.Connections[i * n];
    for (std::size_t j = 0; j < i; ++j) bound += std::min(row[j] * lowOff, row[j] * highOff);
    bound += std::min(row[i] * lowDiagonal, row[i] * highDiagonal);
    for (std::size_t j = i + 1; j < n; ++j) bound += std::min(row[j] * lowOff, row[j] * highOff);
  }
  return bound;
}

TResult<TSearchRecord, TProblemFault> SearchPlacement(const TQapInstance& instance,
                                                      const TSearchRequest& request,
                                                      TRunControl& run) {
  // The range rule and the pins first; the work form (two more n^2 matrices) once, for the
  // bound, the bound beside and the search alike, and not at all when the time is up before the
  // search (at thousands of elements its fresh pages cost much of a short run).
  if (auto range = CheckQapRange(instance); !range) return range.Failure();
  if (auto pins = CheckFixedPairs(request.Fixed, instance.Size); !pins) return pins.Failure();
  std::optional<TCheckedQapProblem> checked;
  const auto check = [&]() -> TResult<void, TProblemFault> {
    if (checked) return {};
    auto problem = CheckQapProblem(instance, request.Fixed);
    if (!problem) return problem.Failure();
    checked = std::move(*problem);
    return {};
  };
  const std::vector<int> start =
      WithFixedPairs(request.Start.empty() ? OrderedStart(instance) : request.Start, request.Fixed);
  if (!IsPlacement(instance, start)) {
    return {TProblemFault::NotAPlacement, "the starting placement is not a permutation of the " +
                                              std::to_string(instance.Size) + " positions"};
  }
  TSearchRecord record;
  record.StartObjective = QapObjective(instance, start);
  ReportStage(run, record.StartObjective, std::nullopt);

  const int free = FreeElements(instance, request.Fixed);
  const bool rootBound = free <= kRootBoundMostFreeElements;
  std::optional<TLowerBound> root;
  if (rootBound) {
    if (auto made = check(); !made) return made.Failure();
    const auto found = QapLowerBound(*checked, TBoundMethod::Best);
    if (!found) return found.Failure();
    root = *found;
    record.BoundObjective = found->Objective;
    record.BoundMethod = BoundMethodName(found->Method);
  } else {
    record.BoundObjective = EntriesBound(instance);
    record.BoundMethod = "entries";
    record.BoundNote = BoundNoteFor(free);
  }
  ReportStage(run, record.StartObjective, record.BoundObjective);

  // So few free elements are proven sooner than any search ends.
  if (ProvenAtOnce(instance, request.Fixed)) {
    const auto proof = ProveAtOnce(instance, start, request.Fixed, run);
    if (!proof) return proof.Failure();
    record.Placement = proof->Placement;
    record.Objective = proof->Objective;
    if (proof->BoundObjective > record.BoundObjective) record.BoundMethod = "proof";
    record.BoundObjective = std::max(record.BoundObjective, proof->BoundObjective);
    record.Proven = proof->Proven;
    record.Nodes = proof->Nodes;
    record.Searched = true;
    record.Cancelled = run.StopRequested();
    record.Seconds = run.Elapsed();
    return record;
  }

  // Out of time (or stopped) already: the start, without the search's O(n^2) memory.
  if (run.ShouldEnd()) {
    record.Placement = start;
    record.Objective = record.StartObjective;
    record.Proven = record.Objective <= record.BoundObjective;
    record.Searched = record.Proven;
    record.Cancelled = run.StopRequested();
    record.Seconds = run.Elapsed();
    return record;
  }
  if (auto made = check(); !made) return made.Failure();
  // A stop asked while the form was made is heard (the report passes it on) before the
  // search builds its states.
  ReportStage(run, record.StartObjective, record.BoundObjective);
  TQapSearchOptions options;
  options.Iterations = request.Iterations;
  options.Seed = request.Seed;
  options.Threads = request.Threads;
  options.Fixed = request.Fixed;
  // A placement as short as the bound is optimal: the search ends there at once.
  options.TargetObjective = record.BoundObjective;
  options.BoundObjective = record.BoundObjective;
  std::optional<TBoundBeside> beside;
  if (request.BoundBeside && root) {
    const auto share = TBoundBeside::ShareBesideSearch(request.Threads, run.RemainingSeconds(),
                                                       instance, request.Fixed);
    // At idle priority the bound takes no thread of the search's.
    if (request.BesidePriority == TBesidePriority::Equal) options.Threads = share.SearchThreads;
    beside.emplace(*checked, *root, share.BoundSeconds, request.BesidePriority, share.BoundThreads,
                   request.WarmDnn);
    options.RisingBound = &beside->Rising();
  }
  const auto found = ImproveQapPlacement(*checked, start, options, run);
  if (!found) return found.Failure();
  if (beside) {
    const TLowerBound reached = beside->Finish();
    record.BoundObjective = reached.Objective;
    record.BoundMethod = BoundMethodName(reached.Method);
    record.DnnState = beside->DnnState();
  }
  record.Placement = found->Placement;
  record.Objective = found->Objective;
  record.Proven = found->Objective <= record.BoundObjective;
  record.Iterations = found->Iterations;
  record.Restarts = found->Restarts;
  record.Cancelled = found->Cancelled;
  record.Searched = found->Iterations > 0 || record.Proven;
  record.Seconds = run.Elapsed();
  return record;
}

}  // namespace tolvane
