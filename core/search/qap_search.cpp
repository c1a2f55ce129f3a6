// The method: robust tabu search (E. Taillard, "Robust taboo search for the quadratic
// assignment problem", Parallel Computing 17, 1991) over exchanges of two elements, each
// iteration taking the best exchange that is not tabu, with
// - a tabu tenure drawn at random, forbidding an element to return to a position it left
//   recently, unless the exchange gives a new best placement;
// - a long-term aspiration that forces an exchange putting both elements on positions they
//   have not held for a long time (diversification);
// and, after a stretch without improvement, a restart, as in iterated tabu search
// (A. Misevicius, OR Spectrum 34, 2012) and memetic search (Z. Drezner, Computers & OR 35,
// 2008; U. Benlic and J.-K. Hao, Applied Soft Computing 2015): either from a random
// perturbation of the best placement, or from a crossover of two elite placements (what
// both agree on is kept, the rest taken from either at random). Tabu search alone settles
// into one region of the dense random problems (tai*a); crossovers of distinct elites move
// it to regions the perturbation of one best placement does not reach.
//
// Threads cooperate as in J. James, C. Rego and F. Glover ("A cooperative parallel tabu
// search algorithm for the quadratic assignment problem", EJOR 195, 2009): each runs its own
// tabu search and restarts from the shared best placement and the shared elite pool, which it
// reads from a copy refreshed after every epoch (a fixed number of iterations). With an
// iteration budget the threads meet after each epoch and what they found is merged in thread
// order, so that the result is a function of the seed, the budget and the thread count; with
// a time budget each thread merges on its own and never waits for the others.
//
// Every exchange is priced from the delta matrix of TQapSwapState in O(1); an iteration costs
// O(n^2). The tenure (0.2 n .. 0.5 n, shorter than Taillard's 0.9 n .. 1.1 n) and the restart
// settings were chosen on QAPLIB problems at budgets of 1 to 10 seconds.
#include "search/qap_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "search/qap_swap_state.h"

namespace tolvane {
namespace {

// A seeded generator with the few draws the search needs; the same on every platform.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : engine_(seed) {}
  // A whole number in [0, count).
  int Below(int count) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(count)); }
  // A whole number in [low, high].
  int Between(int low, int high) { return low + Below(high - low + 1); }
  // True with the given probability.
  bool Chance(double probability) {
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53 < probability;
  }

 private:
  std::mt19937_64 engine_;
};

// The seed of thread k: the search's own seed for the first thread, so that one thread
// searches as the single-threaded search does; well-mixed distinct seeds for the others.
std::uint64_t ThreadSeed(std::uint64_t seed, int k) {
  if (k == 0) return seed;
  std::uint64_t z = seed + static_cast<std::uint64_t>(k) * std::uint64_t{0x9E3779B97F4A7C15};
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// What a placement costs, in work-form units.
struct TElite {
  std::vector<int> Placement;
  std::int64_t Cost = 0;
};

// The elite placements the threads restart from, and the best placement any has found.
// Changed only while every thread waits at the meeting after an epoch.
class TElitePool {
 public:
  explicit TElitePool(std::size_t capacity) : capacity_(capacity) {}

  std::size_t Capacity() const { return capacity_; }
  std::size_t Size() const { return members_.size(); }
  const TElite& operator[](std::size_t k) const { return members_[k]; }
  const TElite* Best() const { return best_.Placement.empty() ? nullptr : &best_; }

  // Takes a placement into the pool unless it is there already, replacing the worst member
  // when the pool is full and the placement is better than that one.
  void Offer(const TElite& elite) {
    if (best_.Placement.empty() || elite.Cost < best_.Cost) best_ = elite;
    for (const TElite& member : members_) {
      if (member.Cost == elite.Cost && member.Placement == elite.Placement) return;
    }
    if (members_.size() < capacity_) {
      members_.push_back(elite);
      return;
    }
    auto worst = std::max_element(members_.begin(), members_.end(),
                                  [](const TElite& a, const TElite& b) { return a.Cost < b.Cost; });
    if (elite.Cost < worst->Cost) *worst = elite;
  }

 private:
  std::size_t capacity_;
  std::vector<TElite> members_;
  TElite best_;
};

// What the threads share while they run: budgets, the stop signal, figures for progress.
// The run control's time limit and stop flag end the search; its stop flag is read here.
class TControl {
 public:
  TControl(const TQapSearchOptions& options, TRunControl& run, int threads, int scale)
      : options_(options),
        run_(run),
        scale_(scale),
        iterations_(static_cast<std::size_t>(threads)) {}

  bool ByIterations() const { return options_.Iterations > 0; }
  bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
  void Stop() { stop_.store(true, std::memory_order_relaxed); }

  void SetIterations(int k, std::uint64_t iterations) {
    iterations_[static_cast<std::size_t>(k)].store(iterations, std::memory_order_relaxed);
  }
  std::uint64_t TotalIterations() const {
    std::uint64_t total = 0;
    for (const auto& count : iterations_) total += count.load(std::memory_order_relaxed);
    return total;
  }

  // Lowers the best cost seen by any thread to cost.
  void OfferBest(std::int64_t cost) {
    std::int64_t seen = best_.load(std::memory_order_relaxed);
    while (cost < seen && !best_.compare_exchange_weak(seen, cost, std::memory_order_relaxed)) {
    }
  }

  // Looks at the run control (stopping the search when its time is up or its stop flag is
  // raised) and, on the reporting thread, reports progress. False when the search is to stop.
  bool Continue(bool reporter) {
    if (Stopped()) return false;
    if (run_.ShouldEnd() || ReachedRisingBound()) {
      Stop();
      return false;
    }
    if (reporter) {
      Report();
      // A stop asked while taking the report ends the search here, before another exchange.
      if (run_.StopRequested()) Stop();
    }
    return !Stopped();
  }

  // Hands the run control the search's progress when a report is due; only the thread that
  // called the search does.
  void Report() {
    if (!run_.ReportDue()) return;
    TRunProgress progress;
    progress.Stage = TRunStage::Search;
    progress.Iterations = TotalIterations();
    const std::int64_t best = best_.load(std::memory_order_relaxed);
    if (best != std::numeric_limits<std::int64_t>::max()) progress.BestObjective = best / scale_;
    progress.BoundObjective = options_.BoundObjective;
    if (options_.RisingBound != nullptr) {
      const std::int64_t rising = options_.RisingBound->load(std::memory_order_relaxed);
      progress.BoundObjective = std::max(progress.BoundObjective.value_or(rising), rising);
    }
    progress.Threads = static_cast<int>(iterations_.size());
    run_.Report(progress);
  }

  // True once the best placement of any thread is as short as the rising bound: optimal.
  bool ReachedRisingBound() const {
    if (options_.RisingBound == nullptr) return false;
    const std::int64_t bound = options_.RisingBound->load(std::memory_order_relaxed);
    return best_.load(std::memory_order_relaxed) / scale_ <= bound;
  }

  // Keeps the first failure of any thread (to be thrown on the calling thread) and stops.
  void Fail(std::exception_ptr error) {
    {
      const std::lock_guard<std::mutex> lock(errorMutex_);
      if (!error_) error_ = std::move(error);
    }
    Stop();
  }
  void RethrowFailure() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  const TQapSearchOptions& options_;
  TRunControl& run_;
  int scale_;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> best_{std::numeric_limits<std::int64_t>::max()};
  std::vector<std::atomic<std::uint64_t>> iterations_;
  std::mutex errorMutex_;
  std::exception_ptr error_;
};

// The meeting of the threads after each epoch: the last to arrive runs the merge while the
// others wait. The waiting caller's thread keeps reporting progress.
class TMeeting {
 public:
  TMeeting(int count, std::function<void()> merge) : count_(count), merge_(std::move(merge)) {}

  void ArriveAndWait(const std::function<void()>& whileWaiting) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t generation = generation_;
    if (++arrived_ == count_) {
      merge_();
      arrived_ = 0;
      ++generation_;
      changed_.notify_all();
      return;
    }
    const auto passed = [&] { return generation_ != generation; };
    while (!passed()) {
      if (whileWaiting) {
        changed_.wait_for(lock, std::chrono::duration<double>(TRunControl::ReportInterval), passed);
        if (passed()) break;
        lock.unlock();
        whileWaiting();
        lock.lock();
      } else {
        changed_.wait(lock, passed);
      }
    }
  }

 private:
  int count_;
  std::function<void()> merge_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  std::uint64_t generation_ = 0;
};

// Tabu memory of Taillard's search: for element i and position k, the iteration until which
// i may not return to k. Kept in two layouts permuted by the placement p, so that the scan
// over exchanges (u, v) reads both entries it needs row by row:
//   Until[u][v] = until of element u on the position of v, p[v];
//   UntilT[u][v] = until of element v on the position of u, p[u].
class TTabuMemory {
 public:
  explicit TTabuMemory(int n)
      : n_(n),
        until_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0),
        untilT_(until_.size(), 0) {}

  const std::int32_t* Row(int u) const { return &until_[At(u, 0)]; }
  const std::int32_t* RowT(int u) const { return &untilT_[At(u, 0)]; }
  std::int32_t Until(int u, int v) const { return until_[At(u, v)]; }
  std::int32_t UntilT(int u, int v) const { return untilT_[At(u, v)]; }

  // After elements u and v exchanged positions: each may not return to its old position
  // before iteration `until`.
  void Exchanged(int u, int v, std::int32_t until) {
    for (int k = 0; k < n_; ++k) std::swap(until_[At(k, u)], until_[At(k, v)]);
    for (int k = 0; k < n_; ++k) std::swap(untilT_[At(u, k)], untilT_[At(v, k)]);
    // u's old position is now v's and the other way round.
    until_[At(u, v)] = until;
    untilT_[At(v, u)] = until;
    until_[At(v, u)] = until;
    untilT_[At(u, v)] = until;
  }

  // Re-lays the memory for a new placement `to` (from placement `from`).
  void Replace(const std::vector<int>& from, const std::vector<int>& to) {
    std::vector<std::int32_t> byPosition(until_.size());
    for (int u = 0; u < n_; ++u) {
      for (int v = 0; v < n_; ++v) byPosition[At(u, from[Idx(v)])] = until_[At(u, v)];
    }
    for (int u = 0; u < n_; ++u) {
      for (int v = 0; v < n_; ++v) {
        until_[At(u, v)] = byPosition[At(u, to[Idx(v)])];
        untilT_[At(v, u)] = until_[At(u, v)];
      }
    }
  }

  // Moves every entry back by shift (not below floor), so that iteration numbers stay small.
  void Rebase(std::int32_t shift, std::int32_t floor) {
    for (std::int32_t& until : until_) until = std::max(until - shift, floor);
    for (std::int32_t& until : untilT_) until = std::max(until - shift, floor);
  }

 private:
  static std::size_t Idx(int i) { return static_cast<std::size_t>(i); }
  std::size_t At(int i, int j) const { return Idx(i) * Idx(n_) + Idx(j); }

  int n_;
  std::vector<std::int32_t> until_;
  std::vector<std::int32_t> untilT_;
};

// Iteration numbers in the tabu memory are 32-bit; they are moved back by kRebaseShift
// whenever they reach kRebaseAt.
constexpr std::int32_t kRebaseAt = std::int32_t{1} << 30;
constexpr std::int32_t kRebaseShift = std::int32_t{1} << 29;

// Iterations without a new best before a restart (TQapSearchTuning), for m movable elements.
double StagnationIterations(const TQapSearchTuning& tuning, int m) {
  const double full = std::max(1, tuning.StagnationFullSize);
  const double shrink = m > full ? (full / m) * (full / m) : 1.0;
  const double threshold = tuning.StagnationFactor * m * shrink;
  return tuning.StagnationFactor > 0 ? std::max(threshold, tuning.StagnationLeast * m) : 0.0;
}

// One thread's tabu search.
template <typename TValue, bool Symmetric, typename TIsa>
class TTabuSearch {
 public:
  // reporter: this thread reports the run's progress (while it builds its state as well).
  TTabuSearch(const TQapWorkForm& form, const std::vector<int>& start, int movable,
              std::int64_t startCost, const TQapSearchOptions& options, std::uint64_t seed,
              std::int64_t targetCost, std::size_t poolCapacity, TControl& control, bool reporter)
      : tuning_(options.Tuning),
        control_(control),
        reporter_(reporter),
        pool_(poolCapacity),
        n_(form.Size),
        m_(movable),
        state_(form, start, Ended()),
        random_(seed),
        tabu_(form.Size),
        best_(start),
        bestCost_(state_.Cost()),
        runBest_(start),
        runBestCost_(state_.Cost()),
        targetCost_(targetCost) {
    // The settings scale with the elements that move.
    tenureMin_ = std::max(1, static_cast<int>(std::floor(tuning_.TenureMin * m_)));
    tenureMax_ = std::max(tenureMin_, static_cast<int>(std::ceil(tuning_.TenureMax * m_)));
    aspiration_ = static_cast<std::int32_t>(
        std::min<double>(tuning_.AspirationFactor * m_ * m_, kRebaseShift / 2.0));
    stagnation_ = static_cast<std::uint64_t>(StagnationIterations(tuning_, m_));
    perturbMin_ = std::max(2, static_cast<int>(std::lround(tuning_.PerturbMin * m_)));
    perturbMax_ = std::max(perturbMin_, static_cast<int>(std::lround(tuning_.PerturbMax * m_)));
    // About 2^17 cell updates between looks at the clock.
    clockEvery_ = 1 + (std::uint64_t{1} << 17) /
                          (static_cast<std::uint64_t>(n_) * static_cast<std::uint64_t>(n_) + 1);
    // Stopped while building the state: the start is all this thread has.
    if (!state_.Ready()) bestCost_ = runBestCost_ = startCost;
    control_.OfferBest(bestCost_);
  }

  const std::vector<int>& Best() const { return best_; }
  std::int64_t BestCost() const { return bestCost_; }
  std::uint64_t Iterations() const { return iteration_; }
  std::uint64_t Restarts() const { return restarts_; }

  // The placements this thread settled on since the last call, for the elite pool.
  std::vector<TElite> TakeOffers() { return std::exchange(offers_, {}); }
  // Takes a copy of the shared pool to restart from until the next call.
  void SeePool(const TElitePool& pool) { pool_ = pool; }

  // Runs up to quota iterations; fewer when the search stops (time, target, cancel).
  void RunEpoch(std::uint64_t quota, int k, bool reporter) {
    const std::uint64_t end = iteration_ + quota;
    while (iteration_ < end && state_.Ready()) {
      if (bestCost_ <= targetCost_) {
        control_.Stop();
        break;
      }
      if (iteration_ >= nextClock_) {
        nextClock_ = iteration_ + clockEvery_;
        control_.SetIterations(k, iteration_);
        if (!control_.Continue(reporter)) break;
      }
      Step();
    }
    if (bestCost_ <= targetCost_) control_.Stop();
    control_.SetIterations(k, iteration_);
  }

 private:
  struct TMove {
    int U = -1;
    int V = -1;
  };

  void Step() {
    ++iteration_;
    if (++tick_ >= kRebaseAt) {
      tabu_.Rebase(kRebaseShift, -kRebaseShift);
      tick_ -= kRebaseShift;
    }
    if (iteration_ >= nextTenureDraw_) {
      tenure_ = random_.Between(tenureMin_, tenureMax_);
      nextTenureDraw_ = iteration_ + 2 * static_cast<std::uint64_t>(tenureMax_);
    }
    const TMove move = ChooseMove();
    const std::int64_t before = state_.Cost();
    state_.Swap(move.U, move.V);
    tabu_.Exchanged(move.U, move.V, tick_ + tenure_);
    const std::int64_t cost = state_.Cost();
    if (cost < runBestCost_) {
      runBestCost_ = cost;
      runBest_ = state_.Placement();
      lastImprovement_ = iteration_;
      if (cost < bestCost_) {
        bestCost_ = cost;
        best_ = runBest_;
        control_.OfferBest(cost);
      }
    } else if (stagnation_ > 0 && iteration_ - lastImprovement_ > stagnation_ && cost >= before) {
      Restart();
    }
  }

  // The exchange Taillard's rule takes: the best one allowed, an exchange being allowed when
  // at least one of the two elements is not tabu on its new position. An aspired exchange
  // (one that gives a new best placement, or puts both elements on positions they have not
  // held for a long time) is taken before any other, the best of them if several.
  TMove ChooseMove() const {
    const std::int32_t now = tick_;
    const std::int32_t longAgo = tick_ - aspiration_;
    // An exchange with delta below newBest gives a new best placement (newBest <= 0).
    const std::int64_t newBest64 = bestCost_ - state_.Cost();
    const TValue newBest =
        static_cast<double>(newBest64) < static_cast<double>(std::numeric_limits<TValue>::lowest())
            ? std::numeric_limits<TValue>::lowest()
            : static_cast<TValue>(newBest64);
    // A first pass without branches finds the best allowed exchange and whether any is
    // aspired at all (rare), in which case the full rule runs instead.
    const TQapScan<TValue> scan =
        TIsa::Scan(state_.DeltaRow(0), tabu_.Row(0), tabu_.RowT(0), n_, m_, now, longAgo, newBest);
    if (scan.Aspired) {
      // An exchange to a new best is aspired, so the full rule's choice is then the first
      // exchange of least delta (every iteration of a descent that keeps finding new bests).
      if (scan.Least < newBest) {
        const TValue* delta = state_.DeltaRow(scan.LeastRow);
        for (int v = scan.LeastRow + 1; v < m_; ++v) {
          if (delta[v] == scan.Least) return TMove{scan.LeastRow, v};
        }
      }
      return ChooseAspired(newBest, longAgo);
    }
    if (scan.BestRow < 0) return BestRegardless();
    const TValue* delta = state_.DeltaRow(scan.BestRow);
    for (int v = scan.BestRow + 1; v < m_; ++v) {
      if (delta[v] == scan.Best &&
          std::min(tabu_.Until(scan.BestRow, v), tabu_.UntilT(scan.BestRow, v)) < now) {
        return TMove{scan.BestRow, v};
      }
    }
    return BestRegardless();
  }

  // The full rule, for iterations where some exchange is aspired and none gives a new best.
  TMove ChooseAspired(TValue newBest, std::int32_t longAgo) const {
    const std::int32_t now = tick_;
    TMove move;
    TValue moveDelta = std::numeric_limits<TValue>::max();
    bool moveAspired = false;
    for (int u = 0; u + 1 < m_; ++u) {
      const TValue* delta = state_.DeltaRow(u);
      for (int v = u + 1; v < m_; ++v) {
        const std::int32_t a = tabu_.Until(u, v);
        const std::int32_t b = tabu_.UntilT(u, v);
        const TValue d = delta[v];
        if (d < newBest || (a < longAgo && b < longAgo)) {
          if (!moveAspired || d < moveDelta) {
            moveAspired = true;
            moveDelta = d;
            move = TMove{u, v};
          }
        } else if (!moveAspired && (a < now || b < now) && d < moveDelta) {
          moveDelta = d;
          move = TMove{u, v};
        }
      }
    }
    return move.U < 0 ? BestRegardless() : move;
  }

  // Every exchange is tabu (possible only for tiny n): the best one regardless.
  TMove BestRegardless() const {
    TMove move{0, 1};
    for (int u = 0; u + 1 < m_; ++u) {
      for (int v = u + 1; v < m_; ++v) {
        if (state_.Delta(u, v) < state_.Delta(move.U, move.V)) move = TMove{u, v};
      }
    }
    return move;
  }

  // Offers the placement this run settled on to the pool and starts again: from a crossover
  // of two elites, or from the best placement known (this thread's or the shared one) with
  // a random number of random exchanges applied.
  void Restart() {
    ++restarts_;
    offers_.push_back(TElite{runBest_, runBestCost_});
    std::vector<int> placement;
    if (pool_.Size() >= 2 && random_.Chance(tuning_.CrossoverShare)) {
      const int first = random_.Below(static_cast<int>(pool_.Size()));
      int second = random_.Below(static_cast<int>(pool_.Size()) - 1);
      if (second >= first) ++second;
      placement = Crossover(pool_[static_cast<std::size_t>(first)].Placement,
                            pool_[static_cast<std::size_t>(second)].Placement);
    } else {
      const TElite* shared = pool_.Best();
      placement = shared != nullptr && shared->Cost < bestCost_ ? shared->Placement : best_;
      const int count = random_.Between(perturbMin_, perturbMax_);
      for (int k = 0; k < count; ++k) {
        const int u = random_.Below(m_);
        int v = random_.Below(m_ - 1);
        if (v >= u) ++v;
        std::swap(placement[Idx(u)], placement[Idx(v)]);
      }
    }
    tabu_.Replace(state_.Placement(), placement);
    // A stop while the state is rebuilt (large n) ends this thread's search at its best.
    if (!state_.Reset(placement, Ended())) return;
    runBest_ = std::move(placement);
    runBestCost_ = state_.Cost();
    lastImprovement_ = iteration_;
    if (runBestCost_ < bestCost_) {
      bestCost_ = runBestCost_;
      best_ = runBest_;
      control_.OfferBest(bestCost_);
    }
  }

  // Each element keeps the position both parents give it; the others take the position of
  // either parent, drawn at random, while it is free, and the free positions left go to the
  // elements left in random order.
  std::vector<int> Crossover(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> child(Idx(n_), -1);
    std::vector<char> taken(Idx(n_), 0);
    for (int i = 0; i < n_; ++i) {
      if (a[Idx(i)] == b[Idx(i)]) {
        child[Idx(i)] = a[Idx(i)];
        taken[Idx(a[Idx(i)])] = 1;
      }
    }
    for (int i = 0; i < n_; ++i) {
      if (child[Idx(i)] >= 0) continue;
      const bool fromA = random_.Chance(0.5);
      for (const int position : {fromA ? a[Idx(i)] : b[Idx(i)], fromA ? b[Idx(i)] : a[Idx(i)]}) {
        if (!taken[Idx(position)]) {
          child[Idx(i)] = position;
          taken[Idx(position)] = 1;
          break;
        }
      }
    }
    std::vector<int> free;
    for (int position = 0; position < n_; ++position) {
      if (!taken[Idx(position)]) free.push_back(position);
    }
    for (std::size_t k = free.size(); k > 1; --k) {
      std::swap(free[k - 1], free[Idx(random_.Below(static_cast<int>(k)))]);
    }
    std::size_t next = 0;
    for (int i = 0; i < n_; ++i) {
      if (child[Idx(i)] < 0) child[Idx(i)] = free[next++];
    }
    return child;
  }

  static std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

  // What the state asks while it rebuilds: whether the search is to end (reporting progress
  // meanwhile on the reporting thread, so that a stop is heard).
  std::function<bool()> Ended() {
    return [this] { return !control_.Continue(reporter_); };
  }

  const TQapSearchTuning& tuning_;
  TControl& control_;
  bool reporter_;
  TElitePool pool_;  // this thread's copy of the shared pool
  int n_;
  int m_;  // elements 0 .. m_ - 1 move; the rest are pinned
  TQapSwapState<TValue, Symmetric, TIsa> state_;
  TRandom random_;
  TTabuMemory tabu_;
  std::vector<int> best_;  // best placement of this thread
  std::int64_t bestCost_;
  std::vector<int> runBest_;  // best placement since the last restart
  std::int64_t runBestCost_;
  std::int64_t targetCost_;
  std::vector<TElite> offers_;
  std::uint64_t iteration_ = 0;
  std::uint64_t restarts_ = 0;
  std::uint64_t nextClock_ = 0;
  std::uint64_t clockEvery_ = 1;
  std::int32_t tick_ = 0;
  std::uint64_t lastImprovement_ = 0;
  std::uint64_t nextTenureDraw_ = 0;
  int tenure_ = 1;
  int tenureMin_ = 1;
  int tenureMax_ = 1;
  std::int32_t aspiration_ = 0;
  std::uint64_t stagnation_ = 0;
  int perturbMin_ = 2;
  int perturbMax_ = 2;
};

struct TSearchOutcome {
  std::vector<int> Best;
  std::int64_t BestCost = 0;  // in work-form units
  std::uint64_t Iterations = 0;
  std::uint64_t Restarts = 0;
};

// What one search is given.
struct TSearchSetup {
  const TQapWorkForm& Form;
  const std::vector<int>& Start;
  const TQapSearchOptions& Options;
  TRunControl& Run;
  std::int64_t StartCost;   // of Start, in work-form units
  std::int64_t TargetCost;  // in work-form units
  int Movable;              // elements 0 .. Movable - 1 move; the rest are pinned
};

// Iterations each thread makes between meetings: about 2^22 cell updates, so that a meeting
// comes every few milliseconds whatever n.
std::uint64_t EpochIterations(int n) {
  return std::max<std::uint64_t>(
      64, (std::uint64_t{1} << 22) /
              (static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) + 1));
}

// The iteration budget split evenly, the first threads taking one more when it does not divide.
std::vector<std::uint64_t> SplitBudget(std::uint64_t iterations, std::size_t count) {
  std::vector<std::uint64_t> budgets(count, 0);
  for (std::size_t k = 0; k < count; ++k) {
    budgets[k] = iterations / count + (k < iterations % count ? 1 : 0);
  }
  return budgets;
}

// The threads of one search: each runs its own tabu search in epochs and shares what it found
// through the elite pool. With an iteration budget the threads meet after every epoch and the
// last to arrive merges in thread order, so that the result depends on the budget alone; with
// a time budget each thread merges on its own after its epoch, under a lock, and never waits.
template <typename TValue, bool Symmetric, typename TIsa>
class TThreadedSearch {
 public:
  explicit TThreadedSearch(const TSearchSetup& setup)
      : setup_(setup),
        count_(static_cast<std::size_t>(setup.Options.Threads)),
        control_(setup.Options, setup.Run, setup.Options.Threads, setup.Form.Scale),
        pool_(std::max<std::size_t>(8, 2 * count_)),
        workers_(count_),
        budgets_(SplitBudget(setup.Options.Iterations, count_)),
        epoch_(EpochIterations(setup.Form.Size)),
        meeting_(setup.Options.Threads, [this] { MergeAtMeeting(); }) {}

  // Runs thread 0 on the calling thread (which reports progress) and the others beside it.
  TSearchOutcome Run() {
    // The start is the best known while the threads build their states (O(n^2) each, more
    // for large n), which the progress reports meanwhile.
    control_.OfferBest(setup_.StartCost);
    {
      std::vector<std::jthread> helpers;
      helpers.reserve(count_ - 1);
      for (std::size_t k = 1; k < count_; ++k) {
        helpers.emplace_back([this, k] { Body(k); });
      }
      Body(0);
    }
    control_.RethrowFailure();
    return Outcome();
  }

 private:
  using TWorker = TTabuSearch<TValue, Symmetric, TIsa>;

  // One thread: its worker, then epochs until the search ends.
  void Body(std::size_t k) {
    const int thread = static_cast<int>(k);
    try {
      workers_[k] =
          std::make_unique<TWorker>(setup_.Form, setup_.Start, setup_.Movable, setup_.StartCost,
                                    setup_.Options, ThreadSeed(setup_.Options.Seed, thread),
                                    setup_.TargetCost, pool_.Capacity(), control_, k == 0);
    } catch (...) {
      control_.Fail(std::current_exception());
    }
    TWorker* const worker = workers_[k].get();
    while (true) {
      RunEpoch(worker, k);
      if (control_.ByIterations() ? !MeetAfterEpoch(worker, k) : !MergeAfterEpoch(worker, k)) {
        break;
      }
    }
  }

  void RunEpoch(TWorker* worker, std::size_t k) {
    try {
      if (worker == nullptr || control_.Stopped()) return;
      std::uint64_t quota = epoch_;
      if (control_.ByIterations()) quota = std::min(quota, budgets_[k] - worker->Iterations());
      worker->RunEpoch(quota, static_cast<int>(k), k == 0);
    } catch (...) {
      control_.Fail(std::current_exception());
    }
  }

  // Iteration budget: waits for the others (thread 0 reporting meanwhile); false once done.
  bool MeetAfterEpoch(TWorker* worker, std::size_t k) {
    const std::function<void()> report = [this] {
      try {
        control_.Continue(true);
      } catch (...) {
        control_.Fail(std::current_exception());
      }
    };
    meeting_.ArriveAndWait(k == 0 ? report : std::function<void()>());
    if (finished_) return false;
    if (worker != nullptr) worker->SeePool(pool_);
    return true;
  }

  // Time budget: merges this thread's findings on its own; false once the search stops.
  bool MergeAfterEpoch(TWorker* worker, std::size_t k) {
    if (worker != nullptr) {
      const std::lock_guard<std::mutex> lock(poolMutex_);
      Merge(k);
      worker->SeePool(pool_);
    }
    return !control_.Stopped();
  }

  // What thread k found goes into the pool.
  void Merge(std::size_t k) {
    for (const TElite& offer : workers_[k]->TakeOffers()) pool_.Offer(offer);
    pool_.Offer(TElite{workers_[k]->Best(), workers_[k]->BestCost()});
  }

  // Run by the last thread to arrive at a meeting, in thread order.
  void MergeAtMeeting() {
    bool spent = true;
    for (std::size_t k = 0; k < count_; ++k) {
      if (!workers_[k]) continue;
      Merge(k);
      spent = spent && workers_[k]->Iterations() >= budgets_[k];
    }
    finished_ = control_.Stopped() || spent;
  }

  // The best placement of any thread and the iterations of all.
  TSearchOutcome Outcome() const {
    TSearchOutcome outcome;
    const TWorker* best = workers_[0].get();
    for (const auto& worker : workers_) {
      outcome.Iterations += worker->Iterations();
      outcome.Restarts += worker->Restarts();
      if (worker->BestCost() < best->BestCost()) best = worker.get();
    }
    outcome.Best = best->Best();
    outcome.BestCost = best->BestCost();
    return outcome;
  }

  const TSearchSetup& setup_;
  std::size_t count_;
  TControl control_;
  TElitePool pool_;
  std::vector<std::unique_ptr<TWorker>> workers_;
  std::vector<std::uint64_t> budgets_;
  std::uint64_t epoch_;
  TMeeting meeting_;
  std::mutex poolMutex_;
  bool finished_ = false;  // set at a meeting
};

template <typename TValue, bool Symmetric>
TSearchOutcome RunSearch(const TSearchSetup& setup) {
#ifdef TOLVANE_QAP_AVX2
  static const bool avx2 = CpuHasAvx2();
  if (avx2) return TThreadedSearch<TValue, Symmetric, TQapAvx2>(setup).Run();
#endif
  return TThreadedSearch<TValue, Symmetric, TQapBaseline>(setup).Run();
}

template <typename TValue>
TSearchOutcome RunSearch(const TSearchSetup& setup) {
  return setup.Form.Symmetric ? RunSearch<TValue, true>(setup) : RunSearch<TValue, false>(setup);
}

// 32-bit integers where every sum fits, else doubles (exact below 2^53), else 64-bit (the range
// rule has made sure they hold every sum).
TSearchOutcome RunSearch(const TSearchSetup& setup) {
  if (setup.Movable < 2) return {setup.Start, setup.StartCost, 0, 0};
  if (setup.Form.FitsInt32) return RunSearch<std::int32_t>(setup);
  if (setup.Form.FitsDouble) return RunSearch<double>(setup);
  return RunSearch<std::int64_t>(setup);
}

// The elements relabelled so that the free ones come first (in their order) and the pinned
// ones last, which the search then never moves: Order[a] is the element labelled a.
struct TPinnedLast {
  std::vector<int> Order;
  int Movable = 0;
};

TPinnedLast PinnedLast(int n, const TFixedPairs& fixed) {
  std::vector<char> pinned(static_cast<std::size_t>(n), 0);
  for (const TFixedPair& pair : fixed) pinned[static_cast<std::size_t>(pair.Element)] = 1;
  TPinnedLast relabel;
  for (int i = 0; i < n; ++i) {
    if (!pinned[static_cast<std::size_t>(i)]) relabel.Order.push_back(i);
  }
  relabel.Movable = static_cast<int>(relabel.Order.size());
  for (const TFixedPair& pair : fixed) relabel.Order.push_back(pair.Element);
  return relabel;
}

// The form with element a standing for element order[a]: A[a][b] = A[order[a]][order[b]].
// Positions keep their labels, so B, the symmetry and the value ranges are unchanged.
TQapWorkForm RelabelElements(TQapWorkForm form, const std::vector<int>& order) {
  const std::size_t n = static_cast<std::size_t>(form.Size);
  std::vector<std::int64_t> a(form.A.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = static_cast<std::size_t>(order[i]) * n;
    for (std::size_t j = 0; j < n; ++j) {
      a[i * n + j] = form.A[from + static_cast<std::size_t>(order[j])];
    }
  }
  form.A = std::move(a);
  return form;
}

// Runs the search with the pinned elements relabelled last, and maps its best placement back.
TSearchOutcome RunPinnedSearch(const TQapWorkForm& form, const std::vector<int>& start,
                               std::int64_t startCost, const TQapSearchOptions& options,
                               TRunControl& run) {
  const TPinnedLast relabel = PinnedLast(form.Size, options.Fixed);
  const TQapWorkForm relabelled = RelabelElements(form, relabel.Order);
  std::vector<int> relabelledStart(start.size());
  for (std::size_t a = 0; a < start.size(); ++a) {
    relabelledStart[a] = start[static_cast<std::size_t>(relabel.Order[a])];
  }
  TSearchOutcome outcome =
      RunSearch(TSearchSetup{relabelled, relabelledStart, options, run, startCost,
                             form.FormValue(options.TargetObjective), relabel.Movable});
  std::vector<int> best(outcome.Best.size());
  for (std::size_t a = 0; a < best.size(); ++a) {
    best[static_cast<std::size_t>(relabel.Order[a])] = outcome.Best[a];
  }
  outcome.Best = std::move(best);
  return outcome;
}

}  // namespace

TQapSearchRun ImproveQapPlacement(const TQapInstance& instance, const std::vector<int>& start,
                                  const TQapSearchOptions& options, TRunControl& run) {
  auto form = MakeQapRunForm(instance, start, options.Fixed);
  if (!form) return form.Failure();
  return ImproveQapPlacement(TCheckedQapProblem{&instance, options.Fixed, std::move(*form)}, start,
                             options, run);
}

TQapSearchRun ImproveQapPlacement(const TCheckedQapProblem& problem, const std::vector<int>& start,
                                  const TQapSearchOptions& options, TRunControl& run) {
  const double began = run.Elapsed();
  const TQapInstance& instance = *problem.Instance;
  const TQapWorkForm& form = problem.Form;
  if (options.Fixed != problem.Fixed) {
    throw std::logic_error("placement search: the pins are not the checked problem's");
  }
  if (auto placement = CheckStartPlacement(instance, start); !placement) {
    return placement.Failure();
  }
  if (options.Threads < 1 || options.Threads > kMaxThreads) {
    throw std::logic_error("placement search: " + std::to_string(options.Threads) +
                           " threads asked");
  }
  // Out of time (or stopped) while the form was made: the start, without the threads' O(n^2)
  // states.
  if (run.ShouldEnd()) {
    TQapSearchResult result;
    result.Placement = WithFixedPairs(start, options.Fixed);
    result.Objective = QapObjective(instance, result.Placement);
    result.Length = 0.5 * static_cast<double>(result.Objective);
    result.Cancelled = run.StopRequested();
    result.Seconds = run.Elapsed() - began;
    return result;
  }
  // One objective of the start, which every thread shares (an O(n^2) pass that misses the cache
  // at large n).
  const std::vector<int> placed = WithFixedPairs(start, options.Fixed);
  const std::int64_t startCost = form.Objective(placed);
  TSearchOutcome outcome =
      options.Fixed.empty()
          ? RunSearch(TSearchSetup{form, start, options, run, startCost,
                                   form.FormValue(options.TargetObjective), form.Size})
          : RunPinnedSearch(form, placed, startCost, options, run);
  // The length reported is computed afresh where the search moved: the incremental sums must
  // agree with it. Without an exchange the best is the start, whose cost is computed directly.
  const std::int64_t objective = outcome.Iterations == 0 ? outcome.BestCost / form.Scale
                                                         : QapObjective(instance, outcome.Best);
  if (objective * form.Scale != outcome.BestCost) {
    throw std::logic_error("placement search: incremental objective " +
                           std::to_string(outcome.BestCost) + " disagrees with " +
                           std::to_string(objective * form.Scale));
  }
  TQapSearchResult result;
  result.Objective = objective;
  result.Length = 0.5 * static_cast<double>(objective);
  result.Placement = std::move(outcome.Best);
  result.Iterations = outcome.Iterations;
  result.Restarts = outcome.Restarts;
  result.Cancelled = run.StopRequested();
  result.Seconds = run.Elapsed() - began;
  return result;
}

}  // namespace tolvane
