// The method: robust tabu search (E. Taillard, "Robust taboo search for the quadratic
// assignment problem", Parallel Computing 17, 1991) over exchanges of two elements, each
// iteration taking the best exchange that is not tabu, with
// - a tabu tenure drawn at random around n, forbidding an element to return to a position it
//   left recently, unless the exchange gives a new best placement;
// - a long-term aspiration that forces an exchange putting both elements on positions they
//   have not held for a long time (diversification);
// and, as in iterated tabu search (A. Misevicius, "An implementation of the iterated tabu
// search algorithm for the quadratic assignment problem", OR Spectrum 34, 2012), a restart
// from a random perturbation of the best placement after a stretch without improvement.
// Every exchange is priced from the delta matrix of TQapSwapState in O(1).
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
  int Below(int count) {
    return static_cast<int>(engine_() % static_cast<std::uint64_t>(count));
  }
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

template <typename TValue, bool Symmetric>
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
        tabu_(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), 0),
        best_(start),
        bestCost_(state_.Cost()) {
    tenureMin_ = std::max(1, static_cast<int>(std::floor(tuning_.TenureMin * n_)));
    tenureMax_ = std::max(tenureMin_, static_cast<int>(std::ceil(tuning_.TenureMax * n_)));
    aspiration_ = static_cast<std::int64_t>(tuning_.AspirationFactor * n_ * n_);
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
  double LengthOf(std::int64_t cost) const {
    return static_cast<double>(cost) / (2.0 * form_.Scale);
  }
  std::int64_t& Tabu(int element, int position) {
    return tabu_[static_cast<std::size_t>(element) * static_cast<std::size_t>(n_) +
                 static_cast<std::size_t>(position)];
  }

  void Step() {
    ++iteration_;
    const auto now = static_cast<std::int64_t>(iteration_);
    if (iteration_ >= nextTenureDraw_) {
      tenure_ = random_.Between(tenureMin_, tenureMax_);
      nextTenureDraw_ = iteration_ + 2 * static_cast<std::uint64_t>(tenureMax_);
    }
    const std::vector<int>& p = state_.Placement();
    // An exchange with delta below newBest gives a new best placement.
    const std::int64_t newBest = bestCost_ - state_.Cost();
    const std::int64_t longAgo = now - aspiration_;
    int moveU = -1;
    int moveV = -1;
    std::int64_t moveDelta = std::numeric_limits<std::int64_t>::max();
    bool moveAspired = false;
    int anyU = 0;
    int anyV = 1;
    std::int64_t anyDelta = std::numeric_limits<std::int64_t>::max();
    for (int u = 0; u < n_; ++u) {
      const TValue* deltas = state_.DeltaRow(u);
      const std::int64_t* tabuU = &Tabu(u, 0);
      const int pu = p[static_cast<std::size_t>(u)];
      for (int v = u + 1; v < n_; ++v) {
        const std::int64_t d = deltas[v];
        if (d < anyDelta) {
          anyDelta = d;
          anyU = u;
          anyV = v;
        }
        const std::int64_t tu = tabuU[p[static_cast<std::size_t>(v)]];
        const std::int64_t tv = Tabu(v, pu);
        const bool aspired = d < newBest || (tu < longAgo && tv < longAgo);
        if (aspired) {
          if (!moveAspired || d < moveDelta) {
            moveAspired = true;
            moveDelta = d;
            moveU = u;
            moveV = v;
          }
        } else if (!moveAspired && (tu < now || tv < now) && d < moveDelta) {
          moveDelta = d;
          moveU = u;
          moveV = v;
        }
      }
    }
    if (moveU < 0) {
      // Every exchange is tabu (possible only for tiny n): take the best one regardless.
      moveU = anyU;
      moveV = anyV;
    }
    const int fromU = p[static_cast<std::size_t>(moveU)];
    const int fromV = p[static_cast<std::size_t>(moveV)];
    state_.Swap(moveU, moveV);
    Tabu(moveU, fromU) = now + tenure_;
    Tabu(moveV, fromV) = now + tenure_;
    if (state_.Cost() < bestCost_) {
      bestCost_ = state_.Cost();
      best_ = state_.Placement();
      lastImprovement_ = iteration_;
    } else if (stagnation_ > 0 && iteration_ - lastImprovement_ > stagnation_) {
      Restart();
    }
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
    state_.Reset(placement);
    lastImprovement_ = iteration_;
  }

  const TQapWorkForm& form_;
  const TQapSearchOptions& options_;
  const TQapSearchTuning& tuning_;
  const TStopwatch& clock_;
  int n_;
  TQapSwapState<TValue, Symmetric> state_;
  TRandom random_;
  std::vector<std::int64_t> tabu_;  // iteration until which element may not return to position
  std::vector<int> best_;
  std::int64_t bestCost_;
  std::int64_t targetCost_ = 0;
  std::uint64_t iteration_ = 0;
  std::uint64_t lastImprovement_ = 0;
  std::uint64_t nextTenureDraw_ = 0;
  int tenure_ = 1;
  int tenureMin_ = 1;
  int tenureMax_ = 1;
  std::int64_t aspiration_ = 0;
  std::uint64_t stagnation_ = 0;
  int perturbMin_ = 2;
  int perturbMax_ = 2;
};

template <typename TValue, bool Symmetric>
TSearchOutcome RunSearch(const TQapWorkForm& form, const std::vector<int>& start,
                         const TQapSearchOptions& options, const TStopwatch& clock) {
  TTabuSearch<TValue, Symmetric> search(form, start, options, clock);
  return search.Run();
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
  TSearchOutcome outcome;
  if (form.FitsInt32) {
    outcome = form.Symmetric ? RunSearch<std::int32_t, true>(form, start, options, clock)
                             : RunSearch<std::int32_t, false>(form, start, options, clock);
  } else {
    outcome = form.Symmetric ? RunSearch<std::int64_t, true>(form, start, options, clock)
                             : RunSearch<std::int64_t, false>(form, start, options, clock);
  }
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
