#include "bound/lower_bound.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "bound/qap_assignment.h"
#include "bound/qap_node_bound.h"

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

}  // namespace

std::int64_t GilmoreLawlerBound(const TQapWorkForm& form) {
  return GilmoreLawler(form.A, form.B, form.Size);
}

TResult<std::int64_t, TProblemFault> QapObjectiveLowerBound(const TQapInstance& instance,
                                                            const TFixedPairs& fixed) {
  const auto form = MakeQapWorkForm(instance);
  if (!form) return form.Failure();
  if (!fixed.empty()) {
    if (auto checked = CheckFixedPairs(fixed, instance.Size); !checked) return checked.Failure();
    if (instance.Size > std::numeric_limits<std::int16_t>::max()) {
      return {TProblemFault::OutOfRange, "fixed pairs take at most 32767 elements"};
    }
    return FixedPairsBound(*form, fixed);
  }
  const int n = instance.Size;
  std::int64_t bound = GilmoreLawler(instance.Connections, instance.Distances, n);
  bound = std::max(bound, GilmoreLawler(Transposed(instance.Connections, n),
                                        Transposed(instance.Distances, n), n));
  // The form's objective is Scale times the instance's, which is a whole number.
  if (form->Scale != 1) bound = std::max(bound, form->ObjectiveAtLeast(GilmoreLawlerBound(*form)));
  return bound;
}

}  // namespace tolvane
