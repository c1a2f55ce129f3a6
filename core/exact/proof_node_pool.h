// The open nodes of the proof's tree: each worker's depth-first stack and the pool the workers
// share near the root. Neither locks; the proof guards the pool with its own mutex.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "bound/qap_node_bound.h"

namespace tolvane::proof {

// An open node: the positions of the elements fixed so far (-1 free) and a bound on every
// placement below it.
struct TOpenNode {
  std::int64_t Bound = 0;
  std::vector<std::int16_t> PositionOf;
};

// A worker's depth-first stack of open nodes, flat: n cells per node.
class TNodeStack {
 public:
  explicit TNodeStack(int n) : n_(static_cast<std::size_t>(n)) {}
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

// The shared pool: a heap with the least bound in front, so that a worker that runs dry takes
// the most promising subtree.
class TNodePool {
 public:
  bool Empty() const { return nodes_.empty(); }
  std::size_t Size() const { return nodes_.size(); }
  // The least bound held; only when not Empty().
  std::int64_t LeastBound() const { return nodes_.front().Bound; }
  void Push(TOpenNode node) {
    nodes_.push_back(std::move(node));
    std::push_heap(nodes_.begin(), nodes_.end(), HigherBound);
  }
  // Moves the node of the least bound onto stack and returns its bound; only when not Empty().
  std::int64_t PopOnto(TNodeStack& stack) {
    std::pop_heap(nodes_.begin(), nodes_.end(), HigherBound);
    const std::int64_t bound = nodes_.back().Bound;
    stack.Push(nodes_.back().PositionOf.data(), bound);
    nodes_.pop_back();
    return bound;
  }
  template <typename TVisit>
  void ForEach(TVisit&& visit) const {
    for (const TOpenNode& node : nodes_) visit(node.PositionOf.data(), node.Bound);
  }

 private:
  static bool HigherBound(const TOpenNode& x, const TOpenNode& y) { return x.Bound > y.Bound; }
  std::vector<TOpenNode> nodes_;
};

}  // namespace tolvane::proof
