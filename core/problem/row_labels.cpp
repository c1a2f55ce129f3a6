#include "problem/row_labels.h"

#include <numeric>

namespace tolvane {

namespace {

std::size_t At(int k) { return static_cast<std::size_t>(k); }

}  // namespace

TRowLabels TRowLabels::Identity(int n) {
  TRowLabels labels;
  labels.Elements.resize(At(n));
  std::iota(labels.Elements.begin(), labels.Elements.end(), 0);
  labels.Positions = labels.Elements;
  return labels;
}

std::vector<int> TRowLabels::Placement() const {
  std::vector<int> placement(Elements.size());
  for (std::size_t k = 0; k < Elements.size(); ++k) placement[At(Elements[k])] = Positions[k];
  return placement;
}

int TRowLabels::RowOfElement(int element) const {
  for (std::size_t k = 0; k < Elements.size(); ++k) {
    if (Elements[k] == element) return static_cast<int>(k);
  }
  return -1;
}

TRowLabels TRowLabels::AfterReorder(const TProblem& problem) const {
  TRowLabels after = *this;
  for (int k = 0; k < Size(); ++k) {
    after.Elements[At(k)] = Elements[At(problem.MatrixC[k + 1].Id - 1)];
    after.Positions[At(k)] = Positions[At(problem.MatrixD[k + 1].Id - 1)];
  }
  return after;
}

TFixedPairs RowFixedPairs(const TRowLabels& labels, const std::vector<bool>& pinned) {
  TFixedPairs pairs;
  for (int k = 0; k < labels.Size(); ++k) {
    const int element = labels.Elements[At(k)];
    if (At(element) < pinned.size() && pinned[At(element)]) pairs.push_back({k, k});
  }
  return pairs;
}

TPlacementLengths RunPlacementKeeping(TProblem& problem, const TFixedPairs& fixed) {
  if (fixed.empty()) return RunPlacement(problem);
  const TOrderedPlacement rule = OrderPlacement(QapInstanceFromProblem(problem));
  std::vector<int> elementOrder;
  elementOrder.reserve(rule.Pairs.size());
  for (const auto& [element, position] : rule.Pairs) elementOrder.push_back(element);
  return ApplyPlacement(problem, WithFixedPairs(rule.Placement, fixed), elementOrder);
}

std::int64_t QapSwapDelta(const TQapInstance& instance, const std::vector<int>& placement, int a,
                          int b) {
  if (a == b) return 0;
  const int n = instance.Size;
  const int pa = placement[At(a)];
  const int pb = placement[At(b)];
  // Terms of a and b with each other and themselves, then with every other element k.
  std::int64_t delta =
      (instance.C(a, a) - instance.C(b, b)) * (instance.D(pb, pb) - instance.D(pa, pa)) +
      (instance.C(a, b) - instance.C(b, a)) * (instance.D(pb, pa) - instance.D(pa, pb));
  for (int k = 0; k < n; ++k) {
    if (k == a || k == b) continue;
    const int pk = placement[At(k)];
    delta += (instance.C(k, a) - instance.C(k, b)) * (instance.D(pk, pb) - instance.D(pk, pa)) +
             (instance.C(a, k) - instance.C(b, k)) * (instance.D(pb, pk) - instance.D(pa, pk));
  }
  return delta;
}

}  // namespace tolvane
