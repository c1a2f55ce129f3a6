#include "exact/proof_split.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

#include "bound/qap_node_bound.h"
#include "problem/qap_symmetry.h"
#include "problem/qap_work_form.h"

namespace tolvane {
namespace {

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// The free elements, heaviest first: placing them early raises the node bounds fastest.
std::vector<int> HeaviestFreeElements(const TQapWorkForm& form, const std::vector<int>& pinned) {
  const int n = form.Size;
  std::vector<std::int64_t> weight(Idx(n), 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) weight[Idx(i)] += std::abs(form.A[Idx(i) * Idx(n) + Idx(j)]);
  }
  std::vector<int> order;
  for (int i = 0; i < n; ++i) {
    if (pinned[Idx(i)] < 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int x, int y) { return weight[Idx(x)] > weight[Idx(y)]; });
  return order;
}

class TSplitter {
 public:
  TSplitter(const TQapWorkForm& form, TQapSymmetry symmetry, std::vector<int> order, int depth,
            std::int64_t upper)
      : form_(form),
        bounder_(form),
        symmetry_(std::move(symmetry)),
        order_(std::move(order)),
        depth_(depth),
        upper_(upper) {}

  // Depth-first over the first depth_ elements of order_; false when the parts grow too many.
  bool Visit(std::vector<std::int16_t>& positionOf, std::vector<char>& taken, int level) {
    const std::int64_t bound = bounder_.Evaluate(positionOf.data());
    if (bound >= upper_) {
      ++split_.Dropped;
      split_.DroppedNodes.push_back({Pairs(positionOf), form_.ObjectiveAtLeast(bound)});
      return true;
    }
    if (level == depth_) {
      if (split_.Parts.size() == kMaxProofParts) return false;
      split_.Parts.push_back({Pairs(positionOf), form_.ObjectiveAtLeast(bound)});
      return true;
    }
    const int element = order_[Idx(level)];
    // Positions that a symmetry of the distances keeping the taken ones maps onto each other
    // hold equally good placements: the element goes on one of each class.
    std::vector<int> classOf;
    std::vector<char> classDone;
    if (!symmetry_.Trivial()) {
      std::vector<int> takenList;
      for (int position = 0; position < form_.Size; ++position) {
        if (taken[Idx(position)]) takenList.push_back(position);
      }
      symmetry_.Classes(takenList, taken, classOf);
      classDone.assign(Idx(form_.Size), 0);
    }
    for (int position = 0; position < form_.Size; ++position) {
      if (taken[Idx(position)]) continue;
      if (!classOf.empty()) {
        char& done = classDone[Idx(classOf[Idx(position)])];
        if (done) {
          ++split_.Equivalent;
          positionOf[Idx(element)] = static_cast<std::int16_t>(position);
          split_.EquivalentNodes.push_back(Pairs(positionOf));
          positionOf[Idx(element)] = -1;
          continue;
        }
        done = 1;
      }
      taken[Idx(position)] = 1;
      positionOf[Idx(element)] = static_cast<std::int16_t>(position);
      const bool kept = Visit(positionOf, taken, level + 1);
      positionOf[Idx(element)] = -1;
      taken[Idx(position)] = 0;
      if (!kept) return false;
    }
    return true;
  }

  TProofSplit Take() {
    split_.Order.assign(order_.begin(), order_.begin() + depth_);
    return std::move(split_);
  }

 private:
  TFixedPairs Pairs(const std::vector<std::int16_t>& positionOf) const {
    TFixedPairs fixed;
    for (int i = 0; i < form_.Size; ++i) {
      if (positionOf[Idx(i)] >= 0) fixed.push_back({i, positionOf[Idx(i)]});
    }
    return fixed;
  }

  const TQapWorkForm& form_;
  TQapNodeBound bounder_;
  TQapSymmetry symmetry_;  // of the positions
  std::vector<int> order_;
  int depth_;
  std::int64_t upper_;  // form units
  TProofSplit split_;
};

// The pairs with elements and positions exchanged, in the order of their elements.
TFixedPairs Exchanged(const TFixedPairs& pairs) {
  TFixedPairs exchanged;
  for (const TFixedPair& pair : pairs) exchanged.push_back({pair.Position, pair.Element});
  std::sort(exchanged.begin(), exchanged.end(),
            [](const TFixedPair& x, const TFixedPair& y) { return x.Element < y.Element; });
  return exchanged;
}

TResult<TProofSplit, TProblemFault> SplitForm(const TQapWorkForm& form, TQapSymmetry symmetry,
                                              const TFixedPairs& fixed, int depth,
                                              std::int64_t upperObjective) {
  const std::vector<int> pinned = PinnedPositions(fixed, form.Size);
  std::vector<int> order = HeaviestFreeElements(form, pinned);
  const int levels = std::clamp(depth, 0, static_cast<int>(order.size()));
  std::vector<std::int16_t> positionOf(pinned.begin(), pinned.end());
  std::vector<char> taken(Idx(form.Size), 0);
  for (const TFixedPair& pair : fixed) taken[Idx(pair.Position)] = 1;
  TSplitter splitter(form, std::move(symmetry), std::move(order), levels,
                     form.FormValue(upperObjective));
  if (!splitter.Visit(positionOf, taken, 0)) {
    return {TProblemFault::OutOfRange, "a split at depth " + std::to_string(depth) +
                                           " makes more than " + std::to_string(kMaxProofParts) +
                                           " parts"};
  }
  return splitter.Take();
}

}  // namespace

TResult<TProofSplit, TProblemFault> SplitQapProof(const TQapInstance& instance,
                                                  const TFixedPairs& fixed, int depth,
                                                  std::int64_t upperObjective) {
  const auto problem = CheckQapProblem(instance, fixed);
  if (!problem) return problem.Failure();
  return SplitQapProof(*problem, depth, upperObjective);
}

TResult<TProofSplit, TProblemFault> SplitQapProof(const TCheckedQapProblem& problem, int depth,
                                                  std::int64_t upperObjective) {
  const TQapInstance& instance = *problem.Instance;
  const TFixedPairs& fixed = problem.Fixed;
  const TQapWorkForm& form = problem.Form;
  if (instance.Size > std::numeric_limits<std::int16_t>::max()) {
    return {TProblemFault::OutOfRange, "a split takes at most 32767 elements"};
  }
  TQapSymmetry positions(form.B, form.Size);
  if (positions.Trivial()) {
    // Where only the elements have mirror images (QAPLIB's Nugent problems give their grid as
    // the first matrix), the split places positions on elements instead: the same placements,
    // inverted, in a problem with the matrices exchanged.
    TQapInstance exchanged{instance.Size, instance.Distances, instance.Connections};
    const auto exchangedForm = MakeQapWorkForm(exchanged);
    if (exchangedForm) {
      TQapSymmetry elements(exchangedForm->B, exchangedForm->Size);
      if (!elements.Trivial()) {
        auto split =
            SplitForm(*exchangedForm, std::move(elements), Exchanged(fixed), depth, upperObjective);
        if (split) {
          for (TProofPart& part : split->Parts) part.Fixed = Exchanged(part.Fixed);
          for (TProofPart& node : split->DroppedNodes) node.Fixed = Exchanged(node.Fixed);
          for (TFixedPairs& node : split->EquivalentNodes) node = Exchanged(node);
          split->Exchanged = true;
        }
        return split;
      }
    }
  }
  return SplitForm(form, std::move(positions), fixed, depth, upperObjective);
}

}  // namespace tolvane
