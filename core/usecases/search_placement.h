// The search for a shorter placement as one call: the start (with its pins), the root bound,
// the bound beside, the search, all under one run control and in one record; what tolvane-cli
// `improve`, the window's search and the Python module's search run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bound/bound_beside.h"
#include "bound/dnn_bound.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/result.h"
#include "run/run_control.h"

namespace tolvane {

// The most free elements for which the root bound (Gilmore-Lawler's and the eigenvalue bound,
// O(n^3) each and not stoppable) and the bound beside (O(n^3) a step) run: about 0.1 s there on
// a current core, so that a stop is heard within that (n = 1000: 3 s). Above it the bound is
// the entries' bound (EntriesBound), which costs O(n^2).
inline constexpr int kRootBoundMostFreeElements = 300;

struct TSearchRequest {
  std::vector<int> Start;  // where the search starts; empty: the ordering rule's placement
  TFixedPairs Fixed;       // applied on Start, and never moved
  std::uint64_t Seed = 1;
  std::uint64_t Iterations = 0;  // exchanges, all threads together; 0: the run's time alone
  int Threads = 1;
  bool BoundBeside = true;  // the rising bounds beside the search (where they run at all)
  // Idle: the bound beside takes only what the search leaves of the cores, so that a search on
  // one core is never slower for it (a library's caller); Equal: it shares them as an equal.
  TBesidePriority BesidePriority = TBesidePriority::Equal;
  // Where the doubly nonnegative relaxation beside an earlier search of the same problem and
  // pins ended (TSearchRecord::DnnState): the one beside this search goes on from there. The
  // caller that keeps the session keeps it; a state of another problem is ignored.
  std::shared_ptr<const TDnnState> WarmDnn;
};

struct TSearchRecord {
  std::vector<int> Placement;       // element i on Placement[i]
  std::int64_t Objective = 0;       // twice L of Placement
  std::int64_t StartObjective = 0;  // twice L of the start (pins applied)
  std::int64_t BoundObjective = 0;  // no placement that keeps the pins is below it
  std::string BoundMethod;          // the method that gave it, as the command line names it
  bool Proven = false;              // Objective equals the bound
  std::uint64_t Iterations = 0;     // exchanges made, all threads
  std::uint64_t Restarts = 0;       // restarts of the search, all threads
  std::uint64_t Nodes = 0;          // the proof's, when so few elements are free
  double Seconds = 0;               // since the run began: every stage
  bool Cancelled = false;           // the run's stop flag ended it
  bool Searched = false;            // the search made an exchange, or the result is proven
  // Why the root bound and the bound beside were left out (too many free elements), in plain
  // words; empty when they ran.
  std::string BoundNote;
  // Where the doubly nonnegative relaxation beside the search ended, when it ran: a later
  // search's TSearchRequest::WarmDnn.
  std::shared_ptr<const TDnnState> DnnState;
};

// A lower bound for every placement from the entries alone, in O(n^2): each term
// A[i][j] * B[p(i)][p(j)] at least A[i][j] times the least or the largest of B's off-diagonal
// (diagonal, for i = j) entries, whichever is less.
std::int64_t EntriesBound(const TQapInstance& instance);

// Runs the search of request on instance under run (its time limit is the whole call's):
// where ProvenAtOnce holds, the proof instead; otherwise the root bound (or EntriesBound above
// kRootBoundMostFreeElements), the bound beside when asked and the search, which ends early at
// the bound. Reports progress (Stage Search) between the stages, so that a stop is heard. Fails
// as the search does (range rule, start, pins).
TResult<TSearchRecord, TProblemFault> SearchPlacement(const TQapInstance& instance,
                                                      const TSearchRequest& request,
                                                      TRunControl& run);

}  // namespace tolvane
