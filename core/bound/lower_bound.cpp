#include "bound/lower_bound.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "bound/dnn_bound.h"
#include "bound/eigenvalue_bound.h"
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
      std::int64_t sum = a[Idx(i) * Idx(n) + Idx(i)] * b[Idx(k) * Idx(n) + Idx(k)];
      const auto& rowA = rowsA[Idx(i)];
      const auto& rowB = rowsB[Idx(k)];
      for (std::size_t j = 0; j < rowA.size(); ++j) sum += rowA[j] * rowB[j];
      cost[Idx(i) * Idx(n) + Idx(k)] = sum;
    }
  }
  return TQapAssignment(n).Solve(cost.data(), n);
}

// The node bound of the placements that keep the pairs, rounded up to a whole objective.
std::int64_t FixedPairsBound(const TQapWorkForm& form, const TFixedPairs& fixed) {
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
  bound = std::max(bound, GilmoreLawler(Transposed(instance.Connections, n),
                                        Transposed(instance.Distances, n), n));
  // The form's objective is Scale times the instance's, which is a whole number.
  if (form.Scale != 1) {
    bound = std::max(bound, form.ObjectiveAtLeast(GilmoreLawler(form.A, form.B, n)));
  }
  return bound;
}

// How a failure names a time-taking bound.
const char* BoundFullName(TBoundMethod method) {
  return method == TBoundMethod::DoublyNonnegative ? "doubly nonnegative bound"
                                                   : "quadratic programming bound";
}

}  // namespace

std::int64_t GilmoreLawlerBound(const TQapWorkForm& form) {
  return GilmoreLawler(form.A, form.B, form.Size);
}

const char* BoundMethodName(TBoundMethod method) {
  switch (method) {
    case TBoundMethod::GilmoreLawler:
      return "glb";
    case TBoundMethod::Eigenvalue:
      return "eigen";
    case TBoundMethod::QuadraticProgramming:
      return "qpb";
    case TBoundMethod::DoublyNonnegative:
      return "dnn";
    case TBoundMethod::Best:
      break;
  }
  return "best";
}

std::optional<TBoundMethod> BoundMethodNamed(std::string_view name) {
  for (const TBoundMethod method :
       {TBoundMethod::GilmoreLawler, TBoundMethod::Eigenvalue, TBoundMethod::QuadraticProgramming,
        TBoundMethod::DoublyNonnegative, TBoundMethod::Best}) {
    if (name == BoundMethodName(method)) return method;
  }
  return std::nullopt;
}

namespace {

// QapLowerBound before the bound is raised to the objectives' grain.
TResult<TLowerBound, TProblemFault> UnroundedLowerBound(const TQapInstance& instance,
                                                        TBoundMethod method,
                                                        const TFixedPairs& fixed, double seconds,
                                                        const TRunControl* run) {
  const auto form = MakeQapWorkForm(instance);
  if (!form) return form.Failure();
  if (auto checked = CheckFixedPairs(fixed, instance.Size); !checked) return checked.Failure();
  if (!fixed.empty() && instance.Size > std::numeric_limits<std::int16_t>::max()) {
    return {TProblemFault::OutOfRange, "fixed pairs take at most 32767 elements"};
  }
  const std::vector<int> pinned = PinnedPositions(fixed, form->Size);
  const int free = form->Size - static_cast<int>(fixed.size());
  if (method == TBoundMethod::DoublyNonnegative && free > kMaxDnnFreeElements) {
    return {TProblemFault::OutOfRange,
            "the doubly nonnegative bound takes at most " + std::to_string(kMaxDnnFreeElements) +
                " free elements; this problem has " + std::to_string(free)};
  }
  const bool timed = method == TBoundMethod::Best && seconds > 0 && form->Symmetric;
  if (method == TBoundMethod::QuadraticProgramming || method == TBoundMethod::DoublyNonnegative ||
      timed) {
    if (!form->Symmetric) {
      return {TProblemFault::NotApplicable, std::string("the ") + BoundFullName(method) +
                                                " needs C or D to be symmetric; neither is"};
    }
    std::optional<TLowerBound> found;
    const auto keep = [&](std::optional<std::int64_t> bound, TBoundMethod by) {
      if (bound && (!found || form->ObjectiveAtLeast(*bound) > found->Objective)) {
        found = TLowerBound{form->ObjectiveAtLeast(*bound), by};
      }
    };
    // The two time-taking bounds side by side, each on its own thread and clock.
    std::optional<std::int64_t> doubly;
    std::exception_ptr failed;  // what escaped the relaxation's thread (out of memory)
    {
      std::jthread beside;
      // Best takes the relaxation where its time allows twenty steps: fewer certify little,
      // and the first step always completes, however long it takes.
      if (method == TBoundMethod::DoublyNonnegative ||
          (timed && free <= kMaxDnnFreeElements && 20 * DnnStepSeconds(free) <= seconds)) {
        beside = std::jthread([&] {
          try {
            TRunControl stage = run != nullptr ? run->Stage(seconds) : TRunControl(seconds);
            doubly = DoublyNonnegativeBound(*form, pinned, stage).Bound;
          } catch (...) {
            failed = std::current_exception();
          }
        });
      }
      if (method != TBoundMethod::DoublyNonnegative) {
        TRunControl stage = run != nullptr ? run->Stage(seconds) : TRunControl(seconds);
        keep(QuadraticProgrammingBound(*form, pinned, stage).Bound,
             TBoundMethod::QuadraticProgramming);
      }
    }
    if (failed) std::rethrow_exception(failed);
    keep(doubly, TBoundMethod::DoublyNonnegative);
    if (method != TBoundMethod::Best) {
      if (found) return *found;
      return {TProblemFault::OutOfRange,
              std::string("the ") + BoundFullName(method) + " found no finite value"};
    }
    // At least the eigenvalue bound in theory; the highest of all in practice.
    const auto others = UnroundedLowerBound(instance, TBoundMethod::Best, fixed, 0, nullptr);
    if (!others) return others.Failure();
    return found && found->Objective > others->Objective ? *found : *others;
  }
  std::optional<TLowerBound> eigenvalue;
  if (method != TBoundMethod::GilmoreLawler) {
    if (const auto bound = ProjectedEigenvalueBound(*form, pinned)) {
      eigenvalue = TLowerBound{form->ObjectiveAtLeast(*bound), TBoundMethod::Eigenvalue};
    } else if (method == TBoundMethod::Eigenvalue) {
      return {TProblemFault::NotApplicable,
              "the eigenvalue bound needs C or D to be symmetric; neither is"};
    }
  }
  if (method == TBoundMethod::Eigenvalue) return *eigenvalue;
  const TLowerBound gilmoreLawler{
      fixed.empty() ? GilmoreLawlerOfInstance(instance, *form) : FixedPairsBound(*form, fixed),
      TBoundMethod::GilmoreLawler};
  // On a tie, the cheaper and better known bound is named.
  if (eigenvalue && eigenvalue->Objective > gilmoreLawler.Objective) return *eigenvalue;
  return gilmoreLawler;
}

}  // namespace

TResult<TLowerBound, TProblemFault> QapLowerBound(const TQapInstance& instance, TBoundMethod method,
                                                  const TFixedPairs& fixed, double seconds,
                                                  const TRunControl* run) {
  auto bound = UnroundedLowerBound(instance, method, fixed, seconds, run);
  if (bound) bound->Objective = QapObjectiveGrain(instance, fixed).RoundUp(bound->Objective);
  return bound;
}

TResult<std::int64_t, TProblemFault> QapObjectiveLowerBound(const TQapInstance& instance,
                                                            const TFixedPairs& fixed) {
  const auto bound = QapLowerBound(instance, TBoundMethod::Best, fixed);
  if (!bound) return bound.Failure();
  return bound->Objective;
}

}  // namespace tolvane
