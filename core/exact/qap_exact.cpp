#include "exact/qap_exact.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

#include "bound/objective_grain.h"
#include "bound/qap_dual_ascent.h"
#include "bound/qap_node_bound.h"
#include "bound/quadratic_bound.h"
#include "exact/qap_symmetry.h"
#include "problem/qap_work_form.h"

namespace tolvane {
namespace {

using TClock = std::chrono::steady_clock;
// The scores of a branching line sum up to m children's bounds or reduced costs, each up to a
// tenth of the range rule's reach (at most twice S D, against a reach of at least 20 S D):
// past 64 bits above 20 elements.
__extension__ using TWide = __int128;

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// An open node: the positions of the elements fixed so far (-1 free) and a bound on every
// placement below it.
struct TOpenNode {
  std::int64_t Bound = 0;
  std::vector<std::int16_t> PositionOf;
};

// A worker's depth-first stack of open nodes, flat: n cells per node.
class TNodeStack {
 public:
  explicit TNodeStack(int n) : n_(Idx(n)) {}
  bool Empty() const { return bounds_.empty(); }
  std::size_t Size() const { return bounds_.size(); }
  void Push(const std::int16_t* positionOf, std::int64_t bound) {
    cells_.insert(cells_.end(), positionOf, positionOf + n_);
    bounds_.push_back(bound);
  }
  std::int64_t Pop(std::int16_t* positionOf) {
    std::copy(cells_.end() - static_cast<std::ptrdiff_t>(n_), cells_.end(), positionOf);
    cells_.resize(cells_.size() - n_);
    const std::int64_t bound = bounds_.back();
    bounds_.pop_back();
    return bound;
  }
  // Removes the oldest node, the root of the largest subtree left.
  TOpenNode TakeBottom() {
    TOpenNode node{bounds_.front(),
                   {cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(n_)}};
    cells_.erase(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(n_));
    bounds_.erase(bounds_.begin());
    return node;
  }
  template <typename TVisit>
  void ForEach(TVisit&& visit) const {
    for (std::size_t k = 0; k < bounds_.size(); ++k) visit(&cells_[k * n_], bounds_[k]);
  }
  std::int64_t MinBound() const {
    std::int64_t low = kNoBound;
    for (const std::int64_t b : bounds_) low = std::min(low, b);
    return low;
  }

 private:
  std::size_t n_;
  std::vector<std::int16_t> cells_;
  std::vector<std::int64_t> bounds_;
};

struct TChild {
  std::int64_t Bound;
  int Element;
  int Position;
};

// What one worker thread evaluates nodes with.
struct TWorker {
  explicit TWorker(const TQapWorkForm& form) : Bounder(form), ChildBounder(form) {}
  // Probes beside a proof leave it as it would run alone: they offer no placement, count no
  // node and take no part in judging the quadratic programming bound.
  bool Beside = false;
  TQapNodeBound Bounder;
  TQapNodeBound ChildBounder;  // for the children of strong branching
  std::vector<TChild> Candidates;
  std::vector<int> Placement;
  std::vector<TChild> Children;
  std::vector<int> FixedElements, TakenPositions, ElementClass, PositionClass, ClassRep;
  std::vector<char> IsFixedElement, IsTakenPosition;
  std::vector<int> Pinned;
  TQuadraticBoundCache QuadraticCache;
  // The last Frank-Wolfe iterates of the nodes on the path from the root to the node being
  // evaluated (depth first, a node's children come next), to start their children from.
  struct TQuadraticStart {
    int Placed;
    std::vector<std::int16_t> PositionOf;
    std::vector<double> Last;
  };
  std::vector<TQuadraticStart> QuadraticStarts;
  std::vector<double> QuadraticStart, QuadraticLast;
};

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

// The figures of the node being branched on, in form units: its own bound, the bound it
// carries (its own or its parent's, whichever is higher) and the incumbent's objective.
struct TNodeFigures {
  std::int64_t Own;
  std::int64_t Bound;
  std::int64_t Best;
};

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

// The root of every probe: its children and the time its expansion took.
struct TProbeRoot {
  double Seconds = 0;
  std::vector<TChild> Children;
};

// Sums over probes of their estimates of the nodes and of the seconds, and of their squares;
// by depth below the root, of the estimates alone.
struct TProbeSums {
  std::uint64_t Count = 0;
  double Nodes = 0, NodesSquared = 0, Seconds = 0, SecondsSquared = 0;
  std::vector<TQapLevelEstimate> Levels;

  void Add(double nodes, double seconds) {
    ++Count;
    Nodes += nodes;
    NodesSquared += nodes * nodes;
    Seconds += seconds;
    SecondsSquared += seconds * seconds;
  }
  void AddAtLevel(std::size_t depth, double nodes, double seconds) {
    if (Levels.size() <= depth) Levels.resize(depth + 1);
    Levels[depth].Nodes += nodes;
    Levels[depth].Seconds += seconds;
  }
  void Merge(const TProbeSums& other) {
    Count += other.Count;
    Nodes += other.Nodes;
    NodesSquared += other.NodesSquared;
    Seconds += other.Seconds;
    SecondsSquared += other.SecondsSquared;
    for (std::size_t depth = 0; depth < other.Levels.size(); ++depth) {
      AddAtLevel(depth, other.Levels[depth].Nodes, other.Levels[depth].Seconds);
    }
  }
};

// The mean of k probes' estimates and its standard error (the sample's deviation over the
// square root of k).
std::pair<double, double> MeanAndError(double sum, double squares, std::uint64_t k) {
  const double count = static_cast<double>(k);
  const double mean = sum / count;
  if (k < 2) return {mean, 0};
  const double variance = std::max(0.0, (squares - count * mean * mean) / (count - 1));
  return {mean, std::sqrt(variance / count)};
}

// Nodes with fewer fixed elements than this hand their children to the shared pool.
constexpr int kPoolDepth = 3;
// Nodes with fewer fixed elements than this choose their branching line by the children's
// own bounds rather than by the reduced costs.
// It costs O(m^5) a node, so above 20 elements only the root does it, above 30 none.
int StrongDepth(int n) { return n <= 20 ? 3 : n <= 30 ? 1 : 0; }
// Nodes with at least this many free elements are also bounded by the quadratic programming
// bound: there the subtrees are large enough to repay its cost, some 10 to 40 Gilmore-Lawler
// bounds (25 to 100 when the figures here were measured). Measured best, with the judging
// below: seven tenths of the size at n = 16 and 17 (had16 0.96 s and nug17 10.1 s, against
// 1.81 s and 16.3 s from 9 free elements, where the judging turns it off), eleven twentieths
// from n = 18 on, where the subtrees are larger (had20 35.6 s against 56.6 s from 14, nug20
// 292 s against 346 s; had18 19.4 s against 21.7 s; Knuth's estimate of nug24 3.4e4 CPU
// seconds from 14 or fewer against 1.6e5 from 17). Below 16 elements the trees are small and
// Gilmore-Lawler alone is fastest (rou15 1.35 s against 1.48 s, tai15a 2.06 s against 2.13 s
// with 12). Never when no matrix is symmetric, where the bound does not hold.
int QuadraticFreeElements(const TQapWorkForm& form) {
  if (!form.Symmetric || form.Size < 16) return std::numeric_limits<int>::max();
  if (form.Size < 18) return (7 * form.Size + 9) / 10;
  return (11 * form.Size + 10) / 20;
}
// Calls of the quadratic programming bound judged together, and the share of the nodes it is
// tried on while it does not pay.
constexpr std::uint64_t kQuadraticWindow = 1000;
constexpr std::uint64_t kQuadraticProbe = 32;
// The children a call must spare on average to pay. From n = 18 the subtrees a spared child
// stands for are larger, and the bound pays from two (had18 6.9 s against 19.0 s with five);
// below, two would keep it on tai17a, 3.5 a call and slower for it (33.7 s against 22.2 s),
// so five stay there.
std::uint64_t QuadraticSpared(const TQapWorkForm& form) { return form.Size < 18 ? 5 : 2; }
// Frank-Wolfe steps at such a node at most.
constexpr int kNodeQuadraticSteps = 50;
// Up to this size the root's dual ascent runs beside the search (at most about 0.3 s).
constexpr int kMaxDualAscentSize = 32;

class TSolver {
 public:
  TSolver(const TQapWorkForm& form, const std::vector<int>& start, const TFixedPairs& fixed,
          int threads, std::optional<std::int64_t> knownObjective,
          std::optional<std::int64_t> upperObjective, const std::vector<TQapOpenNode>& startNodes,
          std::optional<int> quadraticFree, bool judgeQuadratic = true, int splitPlaced = 0)
      : form_(form),
        n_(form.Size),
        pinned_(static_cast<int>(fixed.size())),
        splitRoot_(pinned_ - std::clamp(splitPlaced, 0, pinned_)),
        threads_(threads),
        strongDepth_(StrongDepth(form.Size)),
        quadraticFree_(quadraticFree.value_or(QuadraticFreeElements(form))),
        quadraticOnTrial_(!quadraticFree && judgeQuadratic),
        quadraticToSpare_(QuadraticSpared(form)),
        knownBound_(form.FormValue(knownObjective)),
        elementSymmetry_(form.A, form.Size),
        positionSymmetry_(form.B, form.Size),
        start_(start),
        best_(std::min(form.Objective(start), UpperCutoff(form, upperObjective))),
        bestPlacement_(start),
        published_(std::make_unique<std::atomic<std::int64_t>[]>(Idx(threads))) {
    for (int t = 0; t < threads_; ++t) {
      published_[Idx(t)] = kNoBound;
      stacks_.emplace_back(n_);
    }
    // The root: every pinned element on its position, the rest free.
    root_.assign(Idx(n_), -1);
    for (const TFixedPair& pair : fixed) {
      root_[Idx(pair.Element)] = static_cast<std::int16_t>(pair.Position);
    }
    if (startNodes.empty()) {
      queue_.push_back(TOpenNode{TrivialBound(form), root_});
    } else {
      // Subtrees of an earlier run: their bounds in form units (a whole objective times Scale
      // is still no more than every placement in them costs).
      for (const TQapOpenNode& node : startNodes) {
        TOpenNode open{form.FormValue(node.BoundObjective), std::vector<std::int16_t>(Idx(n_), -1)};
        for (const TFixedPair& pair : node.Fixed) {
          open.PositionOf[Idx(pair.Element)] = static_cast<std::int16_t>(pair.Position);
        }
        PushPoolLocked(std::move(open));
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
      for (int t = 0; t < threads_; ++t) workers.emplace_back([this, t] { Work(t); });
      // Beside them, the root's dual ascent: a bound on everything, often above the open
      // nodes' for a long while (at most about 0.3 s of work).
      std::thread ascent;
      if (n_ >= 2 && n_ <= kMaxDualAscentSize && splitRoot_ == pinned_) {
        ascent = std::thread([this] { RootAscent(); });
      }
      Watch(options, run, result);
      for (auto& worker : workers) worker.join();
      if (ascent.joinable()) ascent.join();
      if (error_) std::rethrow_exception(error_);
    }
    const std::int64_t best = best_.load();
    std::int64_t open = std::max(rootBound_.load(), knownBound_);
    if (open < best) open = std::max(open, CloseOpenNodes());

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
      result.OpenNodes = OpenNodes(best);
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
    TProbeRoot root;
    {
      TWorker worker(form_);
      std::vector<std::int16_t> positionOf = root_;
      const auto began = TClock::now();
      Expand(worker, positionOf.data(), TrivialBound(form_));
      root.Seconds = SecondsSince(began);
      root.Children = worker.Children;
    }
    std::atomic<std::uint64_t> tickets{0};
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
        std::lock_guard lock(mutex_);
        total.Merge(sums);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
        stop_ = true;
      }
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads_; ++t) others.emplace_back(probeLoop, t);
    probeLoop(0);
    for (auto& other : others) other.join();
    if (error_) std::rethrow_exception(error_);

    TQapTreeEstimate estimate;
    estimate.Probes = total.Count;
    estimate.Expanded = nodes_.load();
    if (total.Count > 0) {
      std::tie(estimate.Nodes, estimate.NodesError) =
          MeanAndError(total.Nodes, total.NodesSquared, total.Count);
      std::tie(estimate.Seconds, estimate.SecondsError) =
          MeanAndError(total.Seconds, total.SecondsSquared, total.Count);
      estimate.Levels = total.Levels;
      for (TQapLevelEstimate& level : estimate.Levels) {
        level.Nodes /= static_cast<double>(total.Count);
        level.Seconds /= static_cast<double>(total.Count);
      }
    }
    return estimate;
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
    std::unique_lock lock(mutex_);
    // Between reports the calling thread probes the tree for the time left (a proof from
    // subtrees of an earlier run has no root to probe from).
    std::optional<TRemainingEstimate> estimate;
    if (options.StartNodes.empty()) estimate.emplace(form_, run.Elapsed());
    watched_ = &run;
    // An incumbent that reaches the bound beside is optimal.
    while (!done_ && !Ended(run, result) && best_.load() > RisingBound()) {
      if (run.ReportDue()) {
        TRunProgress progress = ProgressLocked(options);
        if (estimate) progress.RemainingSeconds = estimate->Remaining(nodes_.load(), run.Elapsed());
        lock.unlock();
        run.Report(progress);
        lock.lock();
        if (done_ || Ended(run, result)) break;
      }
      if (estimate && estimate->Due(run.Elapsed())) {
        lock.unlock();
        ProbeBeside(*estimate, run);
        lock.lock();
        continue;
      }
      const double pause = std::min(TRunControl::ReportInterval, run.RemainingSeconds());
      wake_.wait_for(lock, std::chrono::duration<double>(pause), [&] { return done_; });
    }
    stop_ = true;
    quadraticRun_.RequestStop();
    wake_.notify_all();
  }

  // Knuth's estimate of the proof's tree, made beside it from the root by the proof's own
  // rule (EstimateQapProofTree's probes, without their side effects), against the incumbent of
  // the moment: probes made for a worse incumbent are dropped when a better one comes.
  struct TRemainingEstimate {
    TRemainingEstimate(const TQapWorkForm& form, double began)
        : Worker(form), Random(kEstimateSeed), Began(began) {
      Worker.Beside = true;
    }
    // True when probing now keeps the probes within kEstimateShare of the proof's time; a
    // proof over within kEstimateAfter needs no figure of its time left, and pays nothing.
    bool Due(double now) const {
      return now - Began >= kEstimateAfter && Spent < kEstimateShare * (now - Began) + 0.1;
    }
    // Seconds left at the pace of the nodes done so far; nothing until the probes say enough.
    // The estimate's spread is wide and its mean is often passed before the end: then the top
    // of its 95 % range is taken, and nothing when the nodes done pass that too.
    std::optional<double> Remaining(std::uint64_t done, double now) const {
      if (Sums.Count < kEstimateProbes || done == 0 || now <= Began) return std::nullopt;
      const auto [mean, error] = MeanAndError(Sums.Nodes, Sums.NodesSquared, Sums.Count);
      double left = mean - static_cast<double>(done);
      if (left <= 0) left = mean + 2 * error - static_cast<double>(done);
      if (left <= 0) return std::nullopt;
      return left / (static_cast<double>(done) / (now - Began));
    }

    TWorker Worker;
    TProbeRoot Root;
    TProbeSums Sums;
    std::mt19937_64 Random;
    std::optional<std::int64_t> Incumbent;  // the one the probes so far were made for
    double Began;
    double Spent = 0;
  };
  // Probes for the time left take at most this share of the proof's time on the calling
  // thread, and say nothing before this many.
  static constexpr double kEstimateShare = 0.05;
  static constexpr double kEstimateAfter = 0.5;  // seconds
  static constexpr std::uint64_t kEstimateProbes = 20;
  static constexpr std::uint64_t kEstimateSeed = 0x5eed;

  // One probe of the estimate (a fresh root first, when the incumbent changed).
  void ProbeBeside(TRemainingEstimate& estimate, TRunControl& run) {
    const double began = run.Elapsed();
    try {
      const std::int64_t best = best_.load();
      if (estimate.Incumbent != best) {
        estimate.Incumbent = best;
        estimate.Sums = TProbeSums{};
        std::vector<std::int16_t> positionOf = root_;
        const auto expanded = TClock::now();
        Expand(estimate.Worker, positionOf.data(), TrivialBound(form_));
        estimate.Root.Seconds = SecondsSince(expanded);
        estimate.Root.Children = estimate.Worker.Children;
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
    progress.BoundObjective =
        ReportedBound(std::max(LowerBoundLocked(best), std::min(best, RisingBound())), best);
    progress.Threads = threads_;
    return progress;
  }

  // The bound beside the proof in form units, raised to the grain; the lowest value without.
  std::int64_t RisingBound() const {
    if (rising_ == nullptr) return std::numeric_limits<std::int64_t>::min();
    return form_.FormValue(grain_.RoundUp(rising_->load(std::memory_order_relaxed)));
  }

  // The least bound over open nodes, at most best; the caller holds mutex_. A node moves
  // from the queue to a worker under the lock, with the worker's published bound lowered
  // first, and a worker raises its published bound only to what its own stack holds.
  std::int64_t LowerBoundLocked(std::int64_t best) const {
    std::int64_t low = best;
    if (!queue_.empty()) low = std::min(low, queue_.front().Bound);
    for (int t = 0; t < threads_; ++t) low = std::min(low, published_[Idx(t)].load());
    return std::max(low, std::min(best, std::max(rootBound_.load(), knownBound_)));
  }

  // Every node left in the pool and the stacks that may hold a placement below best.
  std::vector<TQapOpenNode> OpenNodes(std::int64_t best) const {
    std::vector<TQapOpenNode> open;
    const auto keep = [&](const std::int16_t* positionOf, std::int64_t bound) {
      if (bound >= best) return;
      TQapOpenNode node;
      for (int i = 0; i < n_; ++i) {
        if (positionOf[i] >= 0) node.Fixed.push_back({i, positionOf[i]});
      }
      node.BoundObjective = form_.ObjectiveAtLeast(bound);
      open.push_back(std::move(node));
    };
    for (const auto& node : queue_) keep(node.PositionOf.data(), node.Bound);
    for (const auto& stack : stacks_) stack.ForEach(keep);
    return open;
  }

  // The nodes left open carry their parents' figures; their own bounds are often higher.
  // Evaluated from the least up, while one of them may still hold the least bound (and at
  // most 0.2 s, so that a stop stays prompt); returns the least bound over them.
  std::int64_t CloseOpenNodes() {
    std::vector<std::pair<std::int64_t, const std::int16_t*>> left;
    for (const auto& node : queue_) left.emplace_back(node.Bound, node.PositionOf.data());
    for (const auto& stack : stacks_) {
      stack.ForEach([&](const std::int16_t* positionOf, std::int64_t bound) {
        left.emplace_back(bound, positionOf);
      });
    }
    std::sort(left.begin(), left.end());
    std::int64_t open = kNoBound;
    TQapNodeBound bounder(form_);
    const auto closingEnds = TClock::now() + std::chrono::milliseconds(200);
    for (std::size_t k = 0; k < left.size() && left[k].first < open; ++k) {
      if (TClock::now() >= closingEnds) {
        open = left[k].first;
        break;
      }
      open = std::min(open, std::max(left[k].first, bounder.Evaluate(left[k].second)));
    }
    return open;
  }

  void RootAscent() {
    try {
      TQapDualAscent ascent(form_);
      rootBound_ = ascent.Bound(root_.data(), n_ <= 20 ? 30 : 5, best_.load(), &stop_);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
      stop_ = true;
      wake_.notify_all();
    }
  }

  void Work(int t) {
    try {
      WorkLoop(t);
    } catch (...) {
      EndOnError(std::current_exception());
    }
  }

  // What escaped a thread (out of memory) ends the proof; Run rethrows the first one.
  void EndOnError(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(error);
    stop_ = true;
    done_ = true;
    wake_.notify_all();
  }

  void WorkLoop(int t) {
    TWorker worker(form_);
    TNodeStack& stack = stacks_[Idx(t)];
    std::vector<std::int16_t> positionOf(Idx(n_));
    std::uint64_t counted = 0;
    for (;;) {
      if (stack.Empty()) {
        published_[Idx(t)] = kNoBound;
        std::unique_lock lock(mutex_);
        ++idle_;
        idleCount_ = idle_;
        while (queue_.empty() && !done_ && !stop_) {
          if (idle_ == threads_) {
            done_ = true;
            wake_.notify_all();
            break;
          }
          wake_.wait(lock);
        }
        --idle_;
        idleCount_ = idle_;
        if (stop_ || queue_.empty()) break;
        // The most promising subtree first.
        std::pop_heap(queue_.begin(), queue_.end(), HigherBound);
        published_[Idx(t)] = queue_.back().Bound;
        stack.Push(queue_.back().PositionOf.data(), queue_.back().Bound);
        queue_.pop_back();
        queueSize_ = queue_.size();
      }
      if (stop_.load(std::memory_order_relaxed)) break;
      const std::int64_t inherited = stack.Pop(positionOf.data());
      Branch(worker, positionOf.data(), inherited, stack);
      if (++counted == 64) {
        nodes_ += counted;
        counted = 0;
        published_[Idx(t)] = stack.MinBound();
      }
      // Hand the oldest open node to a waiting thread.
      if (idleCount_.load(std::memory_order_relaxed) > 0 &&
          queueSize_.load(std::memory_order_relaxed) < Idx(idleCount_.load()) &&
          stack.Size() >= 2) {
        std::lock_guard lock(mutex_);
        PushPoolLocked(stack.TakeBottom());
        wake_.notify_all();
      }
    }
    nodes_ += counted;
  }

  // Evaluates one node and pushes the children that may hold a shorter placement.
  void Branch(TWorker& worker, std::int16_t* positionOf, std::int64_t inherited,
              TNodeStack& stack) {
    if (Expand(worker, positionOf, inherited)) {
      PushChildren(worker.Children, positionOf, worker.Bounder.FreeCount(), stack);
    }
  }

  // Evaluates one node; true when some of its children may hold a shorter placement, then
  // listed in worker.Children.
  bool Expand(TWorker& worker, std::int16_t* positionOf, std::int64_t inherited) {
    worker.Children.clear();
    if (inherited >= best_.load(std::memory_order_relaxed)) return false;
    const std::int64_t own = worker.Bounder.Evaluate(positionOf);
    TNodeFigures node{own, std::max(own, inherited), best_.load(std::memory_order_relaxed)};
    if (node.Bound >= node.Best) return false;
    node.Best = OfferAssignment(worker, positionOf, node.Best);
    const int m = worker.Bounder.FreeCount();
    if (m <= 1 || node.Bound >= node.Best) return false;
    if (m >= quadraticFree_ && QuadraticPays(worker) && QuadraticCuts(worker, positionOf, node)) {
      return false;
    }
    const bool symmetric = !elementSymmetry_.Trivial() || !positionSymmetry_.Trivial();
    if (symmetric) ClassifyFree(worker, positionOf);
    worker.ClassRep.assign(Idx(n_), -1);
    if (n_ - m - splitRoot_ < strongDepth_) {
      ChildrenByOwnBounds(worker, positionOf, symmetric, node);
    } else {
      ChildrenByReducedCosts(worker, symmetric, node);
    }
    return !worker.Children.empty();
  }

  // Near the root, where a subtree is large, the quadratic programming bound (a few
  // Frank-Wolfe steps from the parent's last iterate, stopped once the question is settled)
  // may close the node; when it does not, it raises the node's bound and the reduced costs of
  // its children, so that fewer of them are kept. True when the node is closed.
  bool QuadraticCuts(TWorker& worker, const std::int16_t* positionOf, TNodeFigures& node) {
    worker.Pinned.assign(positionOf, positionOf + n_);
    TQuadraticBoundLimits limits;
    limits.MaxIterations = kNodeQuadraticSteps;
    limits.Cutoff = node.Best;
    limits.ChildBounds = true;
    limits.Cache = &worker.QuadraticCache;
    const int m = worker.Bounder.FreeCount();
    StartFromParent(worker, positionOf, n_, n_ - m);
    limits.Start = &worker.QuadraticStart;
    limits.Last = &worker.QuadraticLast;
    const TQuadraticBoundRun quadratic =
        QuadraticProgrammingBound(form_, worker.Pinned, quadraticRun_, limits);
    const bool closed = quadratic.Bound && *quadratic.Bound >= node.Best;
    if (!closed && quadratic.Bound) {
      worker.QuadraticStarts.push_back(
          {n_ - m, std::vector<std::int16_t>(positionOf, positionOf + n_), worker.QuadraticLast});
    }
    // What the cut saved: the children Gilmore-Lawler's branching would have kept.
    if (!worker.Beside) JudgeQuadratic(closed ? FewestChildren(worker, node.Best - node.Own) : 0);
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

  // One probe down from the root, into one child chosen at random at each node: the number of
  // nodes and the seconds of the whole tree it estimates, added to sums. A node reached through
  // children counts k1, k2, ... stands for k1 * k2 * ... nodes like it.
  void Probe(TWorker& worker, const TProbeRoot& root, std::mt19937_64& random, TProbeSums& sums) {
    std::vector<std::int16_t> positionOf = root_;
    double weight = 1, nodes = 1, seconds = root.Seconds;
    sums.AddAtLevel(0, 1, root.Seconds);
    const std::vector<TChild>* children = &root.Children;
    for (std::size_t depth = 1; !children->empty(); ++depth) {
      // Beside a proof a probe never delays the end of the run; a probe cut short counts not.
      if (worker.Beside && watched_ != nullptr && watched_->ShouldEnd()) return;
      const TChild child =
          (*children)[std::uniform_int_distribution<std::size_t>(0, children->size() - 1)(random)];
      weight *= static_cast<double>(children->size());
      positionOf[Idx(child.Element)] = static_cast<std::int16_t>(child.Position);
      const auto began = TClock::now();
      Expand(worker, positionOf.data(), child.Bound);
      const double spent = weight * SecondsSince(began);
      seconds += spent;
      nodes += weight;
      sums.AddAtLevel(depth, weight, spent);
      if (!worker.Beside) nodes_.fetch_add(1, std::memory_order_relaxed);
      children = &worker.Children;
    }
    sums.Add(nodes, seconds);
  }

  TRunProgress EstimateProgress() const {
    TRunProgress progress;
    progress.Stage = TRunStage::Proof;
    progress.Nodes = nodes_.load();
    progress.BestObjective = best_.load() / form_.Scale;
    progress.Threads = threads_;
    return progress;
  }

  // Where the size chose the nodes, the quadratic programming bound is judged by what it saves,
  // a window of kQuadraticWindow calls at a time: a node it closes spares the children that
  // Gilmore-Lawler's branching would have kept there. It is used on every such node while it
  // spares at least quadraticToSpare_ children a call, and on one in kQuadraticProbe otherwise,
  // so that the next window judges it again. Measured per call over whole proofs: nug17 7.9
  // and had16 7.5, where it pays; tai17a 3.5, tai20b 0.02 and scr20 none, whose proofs it made
  // 2 to 4 times slower.
  bool QuadraticPays(const TWorker& worker) {
    if (!quadraticOnTrial_ || quadraticOn_.load(std::memory_order_relaxed)) return true;
    if (worker.Beside) return false;
    return quadraticProbe_.fetch_add(1, std::memory_order_relaxed) % kQuadraticProbe == 0;
  }

  void JudgeQuadratic(int spared) {
    quadraticSpared_.fetch_add(static_cast<std::uint64_t>(spared), std::memory_order_relaxed);
    if (quadraticCalls_.fetch_add(1, std::memory_order_relaxed) + 1 != kQuadraticWindow) return;
    // The one thread that completed the window judges it and opens the next (what others count
    // meanwhile may fall into either: a judgement, not a bound, rests on it).
    const std::uint64_t windowSpared = quadraticSpared_.exchange(0, std::memory_order_relaxed);
    quadraticCalls_.store(0, std::memory_order_relaxed);
    quadraticOn_.store(windowSpared >= quadraticToSpare_ * kQuadraticWindow,
                       std::memory_order_relaxed);
  }

  // The fewest children any line of the node keeps by the reduced-cost test (room: the
  // incumbent less the node's own bound), each child counted alone.
  static int FewestChildren(TWorker& worker, std::int64_t room) {
    const int m = worker.Bounder.FreeCount();
    int fewest = m;
    for (int line = 0; line < 2 * m && fewest > 0; ++line) {
      int count = 0;
      ScanLine(worker, false, line, [&](int, std::int64_t reduced) { count += reduced < room; });
      fewest = std::min(fewest, count);
    }
    return fewest;
  }

  // Offers the placement the node's assignment gives (often good, and exact when one element
  // is left); returns the incumbent's objective after it.
  std::int64_t OfferAssignment(TWorker& worker, const std::int16_t* positionOf, std::int64_t best) {
    const TQapNodeBound& bounder = worker.Bounder;
    std::vector<int>& placement = worker.Placement;
    placement.resize(Idx(n_));
    for (int i = 0; i < n_; ++i) placement[Idx(i)] = positionOf[i];
    for (int r = 0; r < bounder.FreeCount(); ++r) {
      placement[Idx(bounder.FreeElement(r))] = bounder.FreePosition(bounder.AssignedColumn(r));
    }
    const std::int64_t objective = form_.Objective(placement);
    if (objective >= best || worker.Beside) return best;
    Offer(placement, objective);
    return best_.load(std::memory_order_relaxed);
  }

  // Children that the symmetries map onto each other have the same best completion: one
  // stands for its class, with the highest bound of the class. Classes of the free elements
  // and positions under the symmetries that keep the fixed ones.
  void ClassifyFree(TWorker& worker, const std::int16_t* positionOf) const {
    worker.FixedElements.clear();
    worker.TakenPositions.clear();
    worker.IsFixedElement.assign(Idx(n_), 0);
    worker.IsTakenPosition.assign(Idx(n_), 0);
    for (int i = 0; i < n_; ++i) {
      if (positionOf[i] < 0) continue;
      worker.FixedElements.push_back(i);
      worker.TakenPositions.push_back(positionOf[i]);
      worker.IsFixedElement[Idx(i)] = 1;
      worker.IsTakenPosition[Idx(positionOf[i])] = 1;
    }
    elementSymmetry_.Classes(worker.FixedElements, worker.IsFixedElement, worker.ElementClass);
    positionSymmetry_.Classes(worker.TakenPositions, worker.IsTakenPosition, worker.PositionClass);
  }

  // Visits the children of one line, a class at a time: emit(t, highest reduced cost of t's
  // class) for one member t of each class. Lines are rows (elements) 0 .. m - 1, then
  // columns (positions) m .. 2m - 1.
  template <typename TEmit>
  static void ScanLine(TWorker& worker, bool symmetric, int line, TEmit&& emit) {
    const TQapNodeBound& bounder = worker.Bounder;
    const int m = bounder.FreeCount();
    const bool row = line < m;
    const auto entry = [&](int t) {
      return row ? bounder.Reduced(line, t) : bounder.Reduced(t, line - m);
    };
    if (!symmetric) {
      for (int t = 0; t < m; ++t) emit(t, entry(t));
      return;
    }
    const auto classOf = [&](int t) {
      return row ? worker.PositionClass[Idx(bounder.FreePosition(t))]
                 : worker.ElementClass[Idx(bounder.FreeElement(t))];
    };
    std::vector<int>& classRep = worker.ClassRep;
    for (int t = 0; t < m; ++t) {
      int& rep = classRep[Idx(classOf(t))];
      if (rep < 0 || entry(t) > entry(rep)) rep = t;
    }
    for (int t = 0; t < m; ++t) {
      int& rep = classRep[Idx(classOf(t))];
      if (rep < 0) continue;
      emit(rep, entry(rep));
      rep = -1;
    }
  }

  // Near the root, where the subtrees are largest, lines are compared by their children's
  // own bounds: fewest children left, then the highest bounds. The chosen line's surviving
  // children go to worker.Children.
  void ChildrenByOwnBounds(TWorker& worker, std::int16_t* positionOf, bool symmetric,
                           const TNodeFigures& node) {
    const TQapNodeBound& bounder = worker.Bounder;
    const int m = bounder.FreeCount();
    std::vector<TChild>& candidates = worker.Candidates;
    int bestCount = m + 1;
    TWide bestSum = -1;
    // A stop cuts the comparison short once one line is complete: any line branches.
    for (int line = 0; line < 2 * m && bestCount > 0 && !(line > 0 && stop_.load()); ++line) {
      candidates.clear();
      TWide sum = 0;
      ScanLine(worker, symmetric, line, [&](int t, std::int64_t reduced) {
        const int element = bounder.FreeElement(line < m ? line : t);
        const int position = bounder.FreePosition(line < m ? t : line - m);
        std::int64_t childBound = std::max(node.Bound, node.Own + reduced);
        if (childBound < node.Best) {
          positionOf[element] = static_cast<std::int16_t>(position);
          childBound = std::max(childBound, worker.ChildBounder.Evaluate(positionOf));
          positionOf[element] = -1;
        }
        sum += std::min(childBound, node.Best);
        if (childBound < node.Best) candidates.push_back({childBound, element, position});
      });
      const int count = static_cast<int>(candidates.size());
      if (count < bestCount || (count == bestCount && sum > bestSum)) {
        bestCount = count;
        bestSum = sum;
        worker.Children.swap(candidates);
      }
    }
  }

  // Lines are compared by the reduced costs alone: the fewest children whose bound, own +
  // reduced cost, stays below the incumbent; of equals, the one whose reduced costs sum
  // highest. The chosen line's surviving children go to worker.Children.
  static void ChildrenByReducedCosts(TWorker& worker, bool symmetric, const TNodeFigures& node) {
    const TQapNodeBound& bounder = worker.Bounder;
    const int m = bounder.FreeCount();
    const std::int64_t room = node.Best - node.Own;  // a child survives when reduced < room
    int bestLine = -1;
    int bestCount = m + 1;
    TWide bestSum = -1;
    for (int line = 0; line < 2 * m; ++line) {
      int count = 0;
      TWide sum = 0;
      ScanLine(worker, symmetric, line, [&](int, std::int64_t reduced) {
        count += reduced < room ? 1 : 0;
        sum += std::min(reduced, room);
      });
      if (count < bestCount || (count == bestCount && sum > bestSum)) {
        bestLine = line;
        bestCount = count;
        bestSum = sum;
      }
    }
    if (bestCount == 0) return;
    ScanLine(worker, symmetric, bestLine, [&](int t, std::int64_t reduced) {
      if (reduced >= room) return;
      const int r = bestLine < m ? bestLine : t;
      const int c = bestLine < m ? t : bestLine - m;
      worker.Children.push_back({std::max(node.Bound, node.Own + reduced), bounder.FreeElement(r),
                                 bounder.FreePosition(c)});
    });
  }

  // The least bound is pushed last, so explored first. Near the root the children go to the
  // shared pool, where the threads take the subtree with the least bound first, so the global
  // bound rises as they close.
  void PushChildren(std::vector<TChild>& children, std::int16_t* positionOf, int m,
                    TNodeStack& stack) {
    std::sort(children.begin(), children.end(),
              [](const TChild& x, const TChild& y) { return x.Bound > y.Bound; });
    if (n_ - m - pinned_ < kPoolDepth) {
      std::lock_guard lock(mutex_);
      for (const TChild& child : children) {
        TOpenNode open{child.Bound, {positionOf, positionOf + n_}};
        open.PositionOf[Idx(child.Element)] = static_cast<std::int16_t>(child.Position);
        PushPoolLocked(std::move(open));
      }
      wake_.notify_all();
      return;
    }
    for (const TChild& child : children) {
      positionOf[child.Element] = static_cast<std::int16_t>(child.Position);
      stack.Push(positionOf, child.Bound);
      positionOf[child.Element] = -1;
    }
  }

  static bool HigherBound(const TOpenNode& x, const TOpenNode& y) { return x.Bound > y.Bound; }

  // The pool is a heap with the least bound in front; the caller holds mutex_.
  void PushPoolLocked(TOpenNode node) {
    queue_.push_back(std::move(node));
    std::push_heap(queue_.begin(), queue_.end(), HigherBound);
    queueSize_ = queue_.size();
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
      std::lock_guard lock(mutex_);
      stop_ = true;
      done_ = true;
      wake_.notify_all();
    }
  }

  const TQapWorkForm& form_;
  const int n_;
  const int pinned_;     // elements the root already fixes; depths count from there
  const int splitRoot_;  // the fixed elements of the split's root (pinned_ in a whole proof)
  const int threads_;
  const int strongDepth_;
  const int quadraticFree_;
  const bool quadraticOnTrial_;  // chosen by the size, so judged by its results (in a proof)
  const std::uint64_t quadraticToSpare_;
  std::atomic<bool> quadraticOn_{true};
  std::atomic<std::uint64_t> quadraticCalls_{0}, quadraticSpared_{0}, quadraticProbe_{0};
  // The nodes' quadratic programming bounds: no limit of their own (their steps are few), and
  // stopped with the proof, so that a large node never delays a stop.
  TRunControl quadraticRun_;
  const std::int64_t knownBound_;  // in form units; the lowest value when none is known
  TObjectiveGrain grain_;
  const std::atomic<std::int64_t>* rising_ = nullptr;  // objective units
  const TRunControl* watched_ = nullptr;               // the run Watch watches, while it does
  const TQapSymmetry elementSymmetry_;
  const TQapSymmetry positionSymmetry_;
  std::vector<std::int16_t> root_;
  const std::vector<int> start_;

  std::atomic<std::int64_t> best_;
  std::mutex bestMutex_;
  std::vector<int> bestPlacement_;

  std::mutex mutex_;  // guards queue_, idle_, done_ and the waits
  std::condition_variable wake_;
  std::vector<TOpenNode> queue_;
  int idle_ = 0;
  bool done_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> idleCount_{0};
  std::atomic<std::size_t> queueSize_{1};
  std::atomic<std::uint64_t> nodes_{0};
  std::atomic<std::int64_t> rootBound_{std::numeric_limits<std::int64_t>::min()};
  std::unique_ptr<std::atomic<std::int64_t>[]> published_;
  std::vector<TNodeStack> stacks_;
  std::exception_ptr error_;
};

}  // namespace

namespace {

// The checks every entry makes; the work form of instance when they pass.
TResult<TQapWorkForm, TProblemFault> CheckedForm(const TQapInstance& instance,
                                                 const std::vector<int>& start,
                                                 const TQapExactOptions& options) {
  if (instance.Size > kMaxExactSize) {
    return {TProblemFault::OutOfRange, "the proof takes at most " + std::to_string(kMaxExactSize) +
                                           " elements, not " + std::to_string(instance.Size)};
  }
  auto form = MakeQapWorkForm(instance);
  if (!form) return form.Failure();
  if (!IsPlacement(instance, start)) {
    return {TProblemFault::NotAPlacement, "the starting placement is not a permutation of the " +
                                              std::to_string(instance.Size) + " positions"};
  }
  if (auto checked = CheckFixedPairs(options.Fixed, instance.Size); !checked) {
    return checked.Failure();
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
  return form;
}

}  // namespace

TResult<TQapExactResult, TProblemFault> SolveQapExact(const TQapInstance& instance,
                                                      const std::vector<int>& start,
                                                      const TQapExactOptions& options,
                                                      TRunControl& run) {
  const auto form = CheckedForm(instance, start, options);
  if (!form) return form.Failure();
  TSolver solver(*form, WithFixedPairs(start, options.Fixed), options.Fixed,
                 ThreadCount(options.Threads), options.BoundObjective, options.UpperObjective,
                 options.StartNodes, options.QuadraticFreeElements, true, options.SplitPlaced);
  solver.SetGrain(QapObjectiveGrain(instance, options.Fixed));
  solver.SetRisingBound(options.RisingBound);
  return solver.Run(instance, options, run);
}

TResult<TQapTreeEstimate, TProblemFault> EstimateQapProofTree(
    const TQapInstance& instance, const std::vector<int>& start, const TQapExactOptions& options,
    std::uint64_t probes, std::uint64_t seed, TRunControl& run) {
  const auto form = CheckedForm(instance, start, options);
  if (!form) return form.Failure();
  // Probes meet the levels of the tree in other proportions than a proof does, so they would
  // judge the quadratic programming bound by other calls: it stays on every node the size
  // chooses.
  TSolver solver(*form, WithFixedPairs(start, options.Fixed), options.Fixed,
                 ThreadCount(options.Threads), options.BoundObjective, options.UpperObjective, {},
                 options.QuadraticFreeElements, false);
  return solver.Estimate(run, std::max<std::uint64_t>(probes, 1), seed);
}

}  // namespace tolvane
