#include "bound/lower_bound.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bound/dnn_bound.h"
#include "bound/eigenvalue_bound.h"
#include "bound/grouped_dnn_bound.h"
#include "bound/objective_grain.h"
#include "bound/qap_assignment.h"
#include "bound/qap_node_bound.h"
#include "bound/quadratic_bound.h"

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

std::vector<std::int64_t> Transposed(const std::vector<std::int64_t>& m, int n) {
  std::vector<std::int64_t> t(m.size());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) t[Idx(j) * Idx(n) + Idx(i)] = m[Idx(i) * Idx(n) + Idx(j)];
  }
  return t;
}

// Row i of m without its diagonal entry, sorted by compare.
template <typename TCompare>
std::vector<std::vector<std::int64_t>> SortedOffDiagonalRows(const std::vector<std::int64_t>& m,
                                                             int n, TCompare compare) {
  std::vector<std::vector<std::int64_t>> rows(Idx(n));
  for (int i = 0; i < n; ++i) {
    std::vector<std::int64_t>& row = rows[Idx(i)];
    for (int j = 0; j < n; ++j) {
      // The diagonal is dropped by index, not by value, so equal entries stay and each row keeps n
      // - 1 numbers. GilmoreLawler relies on this when it walks a row of each matrix with one
      // index.
      if (j != i) row.push_back(m[Idx(i) * Idx(n) + Idx(j)]);
    }
    std::sort(row.begin(), row.end(), compare);
  }
  return rows;
}

std::int64_t GilmoreLawler(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b,
                           int n) {
  if (n == 0) return 0;
  // The least scalar product of two vectors pairs the ascending order of one with the
  // descending order of the other.
  const auto rowsA = SortedOffDiagonalRows(a, n, std::less<>());
  const auto rowsB = SortedOffDiagonalRows(b, n, std::greater<>());
  std::vector<std::int64_t> cost(Idx(n) * Idx(n));
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      // With element i on position k the two diagonal entries can only meet each other, so their
      // product is exact and stays out of the sorted pairing.
      std::int64_t sum = a[Idx(i) * Idx(n) + Idx(i)] * b[Idx(k) * Idx(n) + Idx(k)];
      const auto& rowA = rowsA[Idx(i)];
      const auto& rowB = rowsB[Idx(k)];
      // Rows {1, 3} and {5, 2} give 1 * 5 + 3 * 2 = 11, where the opposite pairing gives 1 * 2 + 3
      // * 5 = 17. No placement with i on k can pay less for row i, so the cheapest assignment over
      // these costs bounds the whole objective.
      for (std::size_t j = 0; j < rowA.size(); ++j) sum += rowA[j] * rowB[j];
      cost[Idx(i) * Idx(n) + Idx(k)] = sum;
    }
  }
  return TQapAssignment(n).Solve(cost.data(), n);
}

// The node bound of the placements that keep the pairs, rounded up to a whole objective.
std::int64_t FixedPairsBound(const TQapWorkForm& form, const TFixedPairs& fixed) {
  // Elements without a pair keep -1. The 16-bit positions are the reason QapLowerBound refuses
  // fixed pairs on instances of more than 32767 elements.
  std::vector<std::int16_t> positionOf(Idx(form.Size), -1);
  for (const TFixedPair& pair : fixed) {
    positionOf[Idx(pair.Element)] = static_cast<std::int16_t>(pair.Position);
  }
  return form.ObjectiveAtLeast(TQapNodeBound(form).Evaluate(positionOf.data()));
}

// The largest of the Gilmore-Lawler bounds of the instance, its transpose and its work form.
std::int64_t GilmoreLawlerOfInstance(const TQapInstance& instance, const TQapWorkForm& form) {
  const int n = instance.Size;
  std::int64_t bound = GilmoreLawler(instance.Connections, instance.Distances, n);
  // Transposing both matrices leaves the cost of every placement unchanged but turns columns into
  // rows, so asymmetric matrices can give a different, equally valid bound.
  bound = std::max(bound, GilmoreLawler(Transposed(instance.Connections, n),
                                        Transposed(instance.Distances, n), n));
  // The form's objective is Scale times the instance's, which is a whole number.
  if (form.Scale != 1) {
    // With Scale 2, a form bound of 7 means an objective of at least 3.5, hence 4.
    bound = std::max(bound, form.ObjectiveAtLeast(GilmoreLawler(form.A, form.B, n)));
  }
  return bound;
}

}  // namespace

std::int64_t GilmoreLawlerBound(const TQapWorkForm& form) {
  // The result stays in form units; it needs form.ObjectiveAtLeast before it is compared with an
  // objective.
  return GilmoreLawler(form.A, form.B, form.Size);
}

namespace {

std::optional<std::int64_t> GilmoreLawlerMethod(const TBoundContext& c, TRunControl&) {
  return c.Fixed.empty() ? GilmoreLawlerOfInstance(c.Instance, c.Form)
                         : FixedPairsBound(c.Form, c.Fixed);
}

std::optional<std::int64_t> EigenvalueMethod(const TBoundContext& c, TRunControl&) {
  const auto bound = ProjectedEigenvalueBound(c.Form, c.Pinned);
  if (!bound) return std::nullopt;
  return c.Form.ObjectiveAtLeast(*bound);
}

std::optional<std::int64_t> QuadraticProgrammingMethod(const TBoundContext& c, TRunControl& run) {
  const auto bound = QuadraticProgrammingBound(c.Form, c.Pinned, run).Bound;
  if (!bound) return std::nullopt;
  return c.Form.ObjectiveAtLeast(*bound);
}

bool DoublyNonnegativeGrouped(const TBoundContext& c, const TGroupedLifting& lifting) {
  return c.Form.Symmetric && GroupedDnnPreferred(lifting);
}

TGroupedLifting LiftingOf(const TBoundContext& c) {
  return c.Form.Symmetric ? GroupedLifting(c.Form, c.Pinned) : TGroupedLifting{};
}

std::optional<std::int64_t> DoublyNonnegativeMethod(const TBoundContext& c, TRunControl& run) {
  const auto bound =
      DoublyNonnegativeGrouped(c, LiftingOf(c))
          ? GroupedDnnBound(c.Form, c.Pinned, run).Bound
          : DoublyNonnegativeBound(c.Form, c.Pinned, run, {.Threads = c.Threads}).Bound;
  if (!bound) return std::nullopt;
  return c.Form.ObjectiveAtLeast(*bound);
}

std::string DoublyNonnegativePastMaxFree(const TBoundContext& c) {
  // Both matrices asymmetric: the refusal for that follows.
  if (!c.Form.Symmetric) return {};
  const TGroupedLifting lifting = LiftingOf(c);
  if (DoublyNonnegativeGrouped(c, lifting)) return {};
  return ", in " + std::to_string(lifting.Groups) +
         " groups of alike elements, and its grouped form takes free elements times groups up "
         "to " +
         std::to_string(kMaxGroupedDnnOrder - 1);
}

// The share of Best's time the other rising methods take beside the plain relaxation.
constexpr double kBesideDnnShare = 0.2;

// Best takes the relaxation where its time allows twenty steps (each priced on the threads it
// gets there: all but the quadratic programming bound's in that bound's share of the time, all
// of them after): fewer certify little, and the first step always completes, however long it
// takes.
bool DoublyNonnegativeInBest(const TBoundContext& c, double seconds) {
  const TGroupedLifting lifting = LiftingOf(c);
  if (DoublyNonnegativeGrouped(c, lifting)) return 20 * GroupedDnnStepSeconds(lifting) <= seconds;
  const double beside = DnnStepSeconds(c.Form, c.Pinned, std::max(1, c.Threads - 1));
  const double alone = DnnStepSeconds(c.Form, c.Pinned, c.Threads);
  return 20 <= kBesideDnnShare * seconds / beside + (1 - kBesideDnnShare) * seconds / alone;
}

const TBoundMethodInfo kBoundMethods[] = {
    {TBoundMethod::GilmoreLawler, "glb", "Gilmore-Lawler", "Гилмор — Лоулер",
     "Gilmore-Lawler bound", "Gilmore-Lawler", false, 0, nullptr, false, nullptr,
     GilmoreLawlerMethod},
    {TBoundMethod::Eigenvalue, "eigen", "projected eigenvalue", "собственные числа",
     "eigenvalue bound", "projected eigenvalue", true, 0, nullptr, false, nullptr,
     EigenvalueMethod},
    {TBoundMethod::QuadraticProgramming, "qpb", "quadratic programming",
     "квадратичное программирование", "quadratic programming bound",
     "quadratic programming, for --seconds", true, 0, nullptr, true, nullptr,
     QuadraticProgrammingMethod},
    {TBoundMethod::DoublyNonnegative, "dnn", "doubly nonnegative relaxation",
     "дважды неотрицательная релаксация", "doubly nonnegative bound",
     "doubly nonnegative relaxation, for --seconds, up to 64 free elements, more where many "
     "are alike",
     true, kMaxDnnFreeElements, DoublyNonnegativePastMaxFree, true, DoublyNonnegativeInBest,
     DoublyNonnegativeMethod},
};

constexpr const char* kBestName = "best";

}  // namespace

std::span<const TBoundMethodInfo> BoundMethods() { return kBoundMethods; }

const TBoundMethodInfo& BoundMethodInfo(TBoundMethod method) {
  for (const TBoundMethodInfo& info : kBoundMethods) {
    if (info.Method == method) return info;
  }
  throw std::logic_error("BoundMethodInfo: Best has no line of its own");
}

const TBoundMethodInfo* BoundMethodInfoNamed(std::string_view name) {
  for (const TBoundMethodInfo& info : kBoundMethods) {
    if (name == info.Name) return &info;
  }
  return nullptr;
}

const char* BoundMethodName(TBoundMethod method) {
  return method == TBoundMethod::Best ? kBestName : BoundMethodInfo(method).Name;
}

std::optional<TBoundMethod> BoundMethodNamed(std::string_view name) {
  if (name == kBestName) return TBoundMethod::Best;
  if (const TBoundMethodInfo* info = BoundMethodInfoNamed(name)) return info->Method;
  return std::nullopt;
}

std::vector<std::string> BoundMethodNames() {
  std::vector<std::string> names;
  for (const TBoundMethodInfo& info : kBoundMethods) names.emplace_back(info.Name);
  names.emplace_back(kBestName);
  return names;
}

namespace {

// The refusal of a method that does not apply to the problem, or none.
std::optional<TFailure<TProblemFault>> NotApplicable(const TBoundMethodInfo& info,
                                                     const TBoundContext& c) {
  if (info.MaxFree > 0 && c.Free > info.MaxFree) {
    const std::string past = info.PastMaxFree != nullptr ? info.PastMaxFree(c) : std::string();
    if (info.PastMaxFree == nullptr || !past.empty()) {
      return TFailure<TProblemFault>{
          TProblemFault::OutOfRange,
          std::string("the ") + info.FullName + " takes at most " + std::to_string(info.MaxFree) +
              " free elements; this problem has " + std::to_string(c.Free) + past,
          ""};
    }
  }
  if (info.NeedsSymmetric && !c.Form.Symmetric) {
    return TFailure<TProblemFault>{
        TProblemFault::NotApplicable,
        std::string("the ") + info.FullName + " needs C or D to be symmetric; neither is", ""};
  }
  return std::nullopt;
}

// Best: the rising methods it takes side by side, each on its own thread and clock (the first on
// this one), then the quick ones; the highest, a tie named by the registry's order.
TLowerBound BestBound(const TBoundContext& c, double seconds, const TRunControl* run) {
  std::vector<const TBoundMethodInfo*> rising;
  for (const TBoundMethodInfo& info : kBoundMethods) {
    if (!info.Rises || seconds <= 0 || NotApplicable(info, c)) continue;
    if (info.TakenByBest == nullptr || info.TakenByBest(c, seconds)) rising.push_back(&info);
  }
  std::vector<std::optional<std::int64_t>> found(std::size(kBoundMethods));
  const auto slot = [&](const TBoundMethodInfo& info) -> std::optional<std::int64_t>& {
    return found[static_cast<std::size_t>(&info - kBoundMethods)];
  };
  // Beside the plain doubly nonnegative relaxation the other rising methods take one thread
  // each for a fifth of the time (the quadratic programming bound converges early there) and
  // the relaxation all of them, so that their threads are its own once they end; elsewhere
  // each takes what the others leave, one each.
  const bool plainDnn = std::any_of(rising.begin(), rising.end(),
                                    [](const TBoundMethodInfo* info) {
                                      return info->Method == TBoundMethod::DoublyNonnegative;
                                    }) &&
                        !DoublyNonnegativeGrouped(c, LiftingOf(c));
  const auto compute = [&](const TBoundMethodInfo& info) {
    TBoundContext share = c;
    double limit = seconds;
    if (!plainDnn) {
      share.Threads = std::max(1, c.Threads - static_cast<int>(rising.size()) + 1);
    } else if (info.Method != TBoundMethod::DoublyNonnegative) {
      share.Threads = 1;
      limit = kBesideDnnShare * seconds;
    }
    TRunControl stage = run != nullptr ? run->Stage(limit) : TRunControl(limit);
    slot(info) = info.Compute(share, stage);
  };
  {
    // What escaped a method's thread (out of memory), one slot per thread.
    std::vector<std::exception_ptr> failed(rising.size());
    std::vector<std::jthread> beside;
    for (std::size_t k = 1; k < rising.size(); ++k) {
      beside.emplace_back([&, k] {
        try {
          compute(*rising[k]);
        } catch (...) {
          failed[k] = std::current_exception();
        }
      });
    }
    if (!rising.empty()) compute(*rising.front());
    for (std::jthread& thread : beside) thread.join();
    for (const std::exception_ptr& failure : failed) {
      if (failure) std::rethrow_exception(failure);
    }
  }
  TRunControl none(0);
  std::optional<TLowerBound> best;
  for (const TBoundMethodInfo& info : kBoundMethods) {
    if (!info.Rises && !NotApplicable(info, c)) slot(info) = info.Compute(c, none);
    if (slot(info) && (!best || *slot(info) > best->Objective)) {
      best = TLowerBound{*slot(info), info.Method};
    }
  }
  // Gilmore-Lawler applies to every problem and always finds a value.
  return *best;
}

// QapLowerBound before the bound is raised to the objectives' grain.
TResult<TLowerBound, TProblemFault> UnroundedLowerBound(const TCheckedQapProblem& problem,
                                                        TBoundMethod method, double seconds,
                                                        const TRunControl* run, int threads) {
  const TFixedPairs& fixed = problem.Fixed;
  if (!fixed.empty() && problem.Form.Size > std::numeric_limits<std::int16_t>::max()) {
    return {TProblemFault::OutOfRange, "fixed pairs take at most 32767 elements"};
  }
  const std::vector<int> pinned = PinnedPositions(fixed, problem.Form.Size);
  const TBoundContext context{*problem.Instance,
                              problem.Form,
                              fixed,
                              pinned,
                              problem.Form.Size - static_cast<int>(fixed.size()),
                              std::clamp(threads, 1, kMaxThreads)};
  if (method == TBoundMethod::Best) return BestBound(context, seconds, run);
  const TBoundMethodInfo& info = BoundMethodInfo(method);
  if (auto refused = NotApplicable(info, context)) return *refused;
  TRunControl stage =
      run != nullptr ? run->Stage(info.Rises ? seconds : 0) : TRunControl(info.Rises ? seconds : 0);
  const auto bound = info.Compute(context, stage);
  if (!bound) {
    return {TProblemFault::OutOfRange,
            std::string("the ") + info.FullName + " found no finite value"};
  }
  return TLowerBound{*bound, method};
}

}  // namespace

TResult<TLowerBound, TProblemFault> QapLowerBound(const TCheckedQapProblem& problem,
                                                  TBoundMethod method, double seconds,
                                                  const TRunControl* run, int threads) {
  auto bound = UnroundedLowerBound(problem, method, seconds, run, threads);
  if (bound) bound->Objective = QapObjectiveGrain(problem).RoundUp(bound->Objective);
  return bound;
}

TResult<TLowerBound, TProblemFault> QapLowerBound(const TQapInstance& instance, TBoundMethod method,
                                                  const TFixedPairs& fixed, double seconds,
                                                  const TRunControl* run, int threads) {
  const auto problem = CheckQapProblem(instance, fixed);
  if (!problem) return problem.Failure();
  return QapLowerBound(*problem, method, seconds, run, threads);
}

TResult<std::int64_t, TProblemFault> QapObjectiveLowerBound(const TCheckedQapProblem& problem) {
  const auto bound = QapLowerBound(problem, TBoundMethod::Best);
  if (!bound) return bound.Failure();
  return bound->Objective;
}

TResult<std::int64_t, TProblemFault> QapObjectiveLowerBound(const TQapInstance& instance,
                                                            const TFixedPairs& fixed) {
  const auto problem = CheckQapProblem(instance, fixed);
  if (!problem) return problem.Failure();
  return QapObjectiveLowerBound(*problem);
}

}  // namespace tolvane
