// How the proof branches at one node: the line (an element's row or a position's column of the
// node's assignment problem) whose children are fewest, each child bounded by the node's bound
// plus its reduced cost, or near the root by its own bound; children that the matrices'
// symmetries map onto each other stand as one.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "bound/qap_node_bound.h"
#include "bound/quadratic_bound.h"
#include "problem/qap_symmetry.h"
#include "problem/qap_work_form.h"

namespace tolvane::proof {

// The scores of a branching line sum up to m children's bounds or reduced costs, each up to a
// tenth of the range rule's reach (at most twice S D, against a reach of at least 20 S D):
// past 64 bits above 20 elements.
__extension__ using TWide = __int128;

struct TChild {
  std::int64_t Bound;
  int Element;
  int Position;
};

// The figures of the node being branched on, in form units: its own bound, the bound it
// carries (its own or its parent's, whichever is higher) and the incumbent's objective.
struct TNodeFigures {
  std::int64_t Own;
  std::int64_t Bound;
  std::int64_t Best;
};

// What one worker thread evaluates nodes with.
struct TWorker {
  explicit TWorker(const TQapWorkForm& form) : Bounder(form), ChildBounder(form) {}
  // Probes beside a proof leave it as it would run alone: they offer no placement, count no
  // node and take no part in judging the quadratic programming bound.
  bool Beside = false;
  TQapNodeBound Bounder;
  TQapNodeBound ChildBounder;  // for the children of strong branching
  std::vector<TChild> Candidates;
  std::vector<int> Placement;
  std::vector<TChild> Children;
  std::vector<int> FixedElements, TakenPositions, ElementClass, PositionClass, ClassRep;
  std::vector<char> IsFixedElement, IsTakenPosition;
  std::vector<int> Pinned;
  TQuadraticBoundCache QuadraticCache;
  // The last Frank-Wolfe iterates of the nodes on the path from the root to the node being
  // evaluated (depth first, a node's children come next), to start their children from.
  struct TQuadraticStart {
    int Placed;
    std::vector<std::int16_t> PositionOf;
    std::vector<double> Last;
  };
  std::vector<TQuadraticStart> QuadraticStarts;
  std::vector<double> QuadraticStart, QuadraticLast;
};

// The classes of the free elements and positions of the node under the symmetries that keep
// its fixed ones, in worker.ElementClass and worker.PositionClass: children that the
// symmetries map onto each other have the same best completion.
void ClassifyFree(TWorker& worker, const std::int16_t* positionOf, int n,
                  const TQapSymmetry& elements, const TQapSymmetry& positions);

// The fewest children any line of the node last evaluated keeps by the reduced-cost test
// (room: the incumbent less the node's own bound), each child counted alone.
int FewestChildren(TWorker& worker, std::int64_t room);

// The surviving children of the best line go to worker.Children (which the caller cleared, and
// worker.ClassRep holds -1 for every class when symmetric). By the reduced costs alone: the
// fewest children whose bound, own + reduced cost, stays below the incumbent; of equals, the
// line whose reduced costs sum highest.
void ChildrenByReducedCosts(TWorker& worker, bool symmetric, const TNodeFigures& node);

// Near the root, where the subtrees are largest, lines are compared by their children's own
// bounds: fewest children left, then the highest bounds. A stop cuts the comparison short once
// one line is complete.
void ChildrenByOwnBounds(TWorker& worker, std::int16_t* positionOf, bool symmetric,
                         const TNodeFigures& node, const std::atomic<bool>& stop);

}  // namespace tolvane::proof
