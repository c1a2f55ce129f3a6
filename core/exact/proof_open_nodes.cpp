#include "exact/proof_open_nodes.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "bound/qap_node_bound.h"

namespace tolvane::proof {
namespace {

template <typename TVisit>
void ForEachOpen(const TOpenNodes& open, TVisit&& visit) {
  open.Pool.ForEach(visit);
  for (const auto& stack : open.Stacks) stack.ForEach(visit);
}

}  // namespace

std::vector<TQapOpenNode> OpenSubtrees(const TOpenNodes& open, const TQapWorkForm& form,
                                       std::int64_t best) {
  std::vector<TQapOpenNode> subtrees;
  ForEachOpen(open, [&](const std::int16_t* positionOf, std::int64_t bound) {
    if (bound >= best) return;
    TQapOpenNode node;
    for (int i = 0; i < open.Size; ++i) {
      if (positionOf[i] >= 0) node.Fixed.push_back({i, positionOf[i]});
    }
    node.BoundObjective = form.ObjectiveAtLeast(bound);
    subtrees.push_back(std::move(node));
  });
  return subtrees;
}

std::int64_t CloseOpenNodes(const TOpenNodes& open, const TQapWorkForm& form,
                            const TQapProofTuning& tuning) {
  using TClock = std::chrono::steady_clock;
  std::vector<std::pair<std::int64_t, const std::int16_t*>> left;
  ForEachOpen(open, [&](const std::int16_t* positionOf, std::int64_t bound) {
    left.emplace_back(bound, positionOf);
  });
  std::sort(left.begin(), left.end());
  std::int64_t least = kNoBound;
  TQapNodeBound bounder(form);
  const auto closingEnds =
      TClock::now() + std::chrono::milliseconds(tuning.CloseOpenNodesMilliseconds);
  for (std::size_t k = 0; k < left.size() && left[k].first < least; ++k) {
    if (TClock::now() >= closingEnds) {
      least = left[k].first;
      break;
    }
    least = std::min(least, std::max(left[k].first, bounder.Evaluate(left[k].second)));
  }
  return least;
}

}  // namespace tolvane::proof
