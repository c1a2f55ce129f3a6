// The method: robust tabu search (E. Taillard, "Robust taboo search for the quadratic
// assignment problem", Parallel Computing 17, 1991) over exchanges of two elements, each
// iteration taking the best exchange that is not tabu, with
// - a tabu tenure drawn at random, forbidding an element to return to a position it left
//   recently, unless the exchange gives a new best placement;
// - a long-term aspiration that forces an exchange putting both elements on positions they
//   have not held for a long time (diversification);
// and, as in iterated tabu search (A. Misevicius, "An implementation of the iterated tabu
// search algorithm for the quadratic assignment problem", OR Spectrum 34, 2012), a restart
// from a random perturbation of the best placement after a stretch without improvement.
// Every exchange is priced from the delta matrix of TQapSwapState in O(1); an iteration costs
// O(n^2). The tenure (0.2 n .. 0.5 n, shorter than Taillard's 0.9 n .. 1.1 n) and the restart
// settings were chosen on QAPLIB problems with n <= 50 at budgets of about a second.
#include "qap_search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "qap_swap_state.h"

namespace tolvane {
namespace {

class TStopwatch {
 public:
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A seeded generator with the few draws the search needs; the same on every platform.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : engine_(seed) {}
  // A whole number in [0, count).
  int Below(int count) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(count)); }
  // A whole number in [low, high].
  int Between(int low, int high) { return low + Below(high - low + 1); }

 private:
  std::mt19937_64 engine_;
};

constexpr std::uint64_t kClockEvery = 256;  // iterations between looks at the clock
constexpr double kProgressEvery = 0.05;     // seconds between progress reports

struct TSearchOutcome {
  std::vector<int> Best;
  std::int64_t BestCost = 0;  // in work-form units
  std::uint64_t Iterations = 0;
  bool Cancelled = false;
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

template <typename TValue, bool Symmetric, typename TIsa>
class TTabuSearch {
 public:
  TTabuSearch(const TQapWorkForm& form, const std::vector<int>& start,
              const TQapSearchOptions& options, const TStopwatch& clock)
      : form_(form),
        options_(options),
        tuning_(options.Tuning),
        clock_(clock),
        n_(form.Size),
        state_(form, start),
        random_(options.Seed),
        tabu_(form.Size),
        best_(start),
        bestCost_(state_.Cost()) {
    tenureMin_ = std::max(1, static_cast<int>(std::floor(tuning_.TenureMin * n_)));
    tenureMax_ = std::max(tenureMin_, static_cast<int>(std::ceil(tuning_.TenureMax * n_)));
    aspiration_ = static_cast<std::int32_t>(
        std::min<double>(tuning_.AspirationFactor * n_ * n_, kRebaseShift / 2));
    stagnation_ = static_cast<std::uint64_t>(tuning_.StagnationFactor * n_);
    perturbMin_ = std::max(2, static_cast<int>(std::lround(tuning_.PerturbMin * n_)));
    perturbMax_ = std::max(perturbMin_, static_cast<int>(std::lround(tuning_.PerturbMax * n_)));
    // L <= target  <=>  objective * Scale <= 2 * Scale * target.
    const double target = std::floor(options.TargetLength * 2 * form.Scale);
    targetCost_ = target < -9e18 ? std::numeric_limits<std::int64_t>::min()
                                 : static_cast<std::int64_t>(std::max(target, -9e18));
  }

  TSearchOutcome Run() {
    TSearchOutcome outcome;
    const bool byIterations = options_.Iterations > 0;
    double lastReport = 0;
    while (n_ >= 2 && bestCost_ > targetCost_) {
      if (byIterations && iteration_ >= options_.Iterations) break;
      if (iteration_ % kClockEvery == 0) {
        const double seconds = clock_.Seconds();
        if (!byIterations && seconds >= options_.Seconds) break;
        if (options_.Progress && seconds - lastReport >= kProgressEvery) {
          lastReport = seconds;
          if (!options_.Progress(TQapProgress{iteration_, LengthOf(bestCost_), seconds})) {
            outcome.Cancelled = true;
            break;
          }
        }
      }
      Step();
    }
    outcome.Best = best_;
    outcome.BestCost = bestCost_;
    outcome.Iterations = iteration_;
    return outcome;
  }

 private:
  struct TMove {
    int U = -1;
    int V = -1;
  };

  double LengthOf(std::int64_t cost) const {
    return static_cast<double>(cost) / (2.0 * form_.Scale);
  }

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
    if (state_.Cost() < bestCost_) {
      bestCost_ = state_.Cost();
      best_ = state_.Placement();
      lastImprovement_ = iteration_;
    } else if (stagnation_ > 0 && iteration_ - lastImprovement_ > stagnation_ &&
               state_.Cost() >= before) {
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
    const TValue newBest = newBest64 < std::numeric_limits<TValue>::lowest()
                               ? std::numeric_limits<TValue>::lowest()
                               : static_cast<TValue>(newBest64);
    // A first pass without branches finds the best allowed exchange and whether any is
    // aspired at all (rare), in which case the full rule runs instead.
    const TQapScan<TValue> scan =
        TIsa::Scan(state_.DeltaRow(0), tabu_.Row(0), tabu_.RowT(0), n_, now, longAgo, newBest);
    if (scan.Aspired) return ChooseAspired(newBest, longAgo);
    if (scan.BestRow < 0) return BestRegardless();
    const TValue* delta = state_.DeltaRow(scan.BestRow);
    for (int v = scan.BestRow + 1; v < n_; ++v) {
      if (delta[v] == scan.Best &&
          std::min(tabu_.Until(scan.BestRow, v), tabu_.UntilT(scan.BestRow, v)) < now) {
        return TMove{scan.BestRow, v};
      }
    }
    return BestRegardless();
  }

  // The full rule, for iterations where some exchange is aspired.
  TMove ChooseAspired(TValue newBest, std::int32_t longAgo) const {
    const std::int32_t now = tick_;
    TMove move;
    TValue moveDelta = std::numeric_limits<TValue>::max();
    bool moveAspired = false;
    for (int u = 0; u + 1 < n_; ++u) {
      const TValue* delta = state_.DeltaRow(u);
      for (int v = u + 1; v < n_; ++v) {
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
    for (int u = 0; u + 1 < n_; ++u) {
      for (int v = u + 1; v < n_; ++v) {
        if (state_.Delta(u, v) < state_.Delta(move.U, move.V)) move = TMove{u, v};
      }
    }
    return move;
  }

  // Starts again from the best placement with a random number of random exchanges applied.
  void Restart() {
    std::vector<int> placement = best_;
    const int count = random_.Between(perturbMin_, perturbMax_);
    for (int k = 0; k < count; ++k) {
      const int u = random_.Below(n_);
      int v = random_.Below(n_ - 1);
      if (v >= u) ++v;
      std::swap(placement[static_cast<std::size_t>(u)], placement[static_cast<std::size_t>(v)]);
    }
    tabu_.Replace(state_.Placement(), placement);
    state_.Reset(placement);
    lastImprovement_ = iteration_;
  }

  const TQapWorkForm& form_;
  const TQapSearchOptions& options_;
  const TQapSearchTuning& tuning_;
  const TStopwatch& clock_;
  int n_;
  TQapSwapState<TValue, Symmetric, TIsa> state_;
  TRandom random_;
  TTabuMemory tabu_;
  std::vector<int> best_;
  std::int64_t bestCost_;
  std::int64_t targetCost_ = 0;
  std::uint64_t iteration_ = 0;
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

template <typename TValue, bool Symmetric>
TSearchOutcome RunSearch(const TQapWorkForm& form, const std::vector<int>& start,
                         const TQapSearchOptions& options, const TStopwatch& clock) {
#ifdef TOLVANE_QAP_AVX2
  static const bool avx2 = CpuHasAvx2();
  if (avx2) return TTabuSearch<TValue, Symmetric, TQapAvx2>(form, start, options, clock).Run();
#endif
  return TTabuSearch<TValue, Symmetric, TQapBaseline>(form, start, options, clock).Run();
}

template <typename TValue>
TSearchOutcome RunSearch(const TQapWorkForm& form, const std::vector<int>& start,
                         const TQapSearchOptions& options, const TStopwatch& clock) {
  return form.Symmetric ? RunSearch<TValue, true>(form, start, options, clock)
                        : RunSearch<TValue, false>(form, start, options, clock);
}

}  // namespace

TQapSearchResult ImproveQapPlacement(const TQapInstance& instance, const std::vector<int>& start,
                                     const TQapSearchOptions& options) {
  if (!IsPlacement(instance, start)) {
    throw std::invalid_argument("the starting placement is not a permutation of the " +
                                std::to_string(instance.Size) + " positions");
  }
  const TStopwatch clock;
  const TQapWorkForm form = MakeQapWorkForm(instance);
  // 32-bit integers where every sum fits, else doubles (exact below 2^53), else 64-bit.
  const TSearchOutcome outcome =
      form.FitsInt32    ? RunSearch<std::int32_t>(form, start, options, clock)
      : form.FitsDouble ? RunSearch<double>(form, start, options, clock)
                        : RunSearch<std::int64_t>(form, start, options, clock);
  TQapSearchResult result;
  // The length reported is computed afresh; the incremental sums must agree with it.
  const std::int64_t objective = QapObjective(instance, outcome.Best);
  if (objective * form.Scale != outcome.BestCost) {
    throw std::logic_error("placement search: incremental objective " +
                           std::to_string(outcome.BestCost) + " disagrees with " +
                           std::to_string(objective * form.Scale));
  }
  result.Length = 0.5 * static_cast<double>(objective);
  result.Placement = std::move(outcome.Best);
  result.Iterations = outcome.Iterations;
  result.Cancelled = outcome.Cancelled;
  result.Seconds = clock.Seconds();
  return result;
}

}  // namespace tolvane
