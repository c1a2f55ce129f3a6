// Splitting a proof into parts that can run apart: the nodes of the search tree at a given
// depth, each a set of fixed pairs, with the bound of each. Together the parts hold every
// placement that keeps the pins and may lie below the best objective known; the nodes dropped
// on the way hold none.
#pragma once

#include <cstdint>
#include <vector>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/qap_work_form.h"
#include "problem/result.h"

namespace tolvane {

// Parts beyond this are refused: a split that large wants a smaller depth.
inline constexpr std::size_t kMaxProofParts = 100000;

struct TProofPart {
  TFixedPairs Fixed;                // the pins and the elements this part places
  std::int64_t BoundObjective = 0;  // no placement of the part lies below it (twice L)
};

// The tree of the split, so that a reader can check that its leaves cover every placement:
// level k places Order[k] (an element; a position when Exchanged) on each free position (on
// each free element), and every node is a part, a dropped node or an equivalent one, or has
// all its children below it.
struct TProofSplit {
  std::vector<TProofPart> Parts;
  std::uint64_t Dropped = 0;     // nodes whose bound reached the best objective
  std::uint64_t Equivalent = 0;  // nodes left out for an equivalent one (symmetry)
  std::vector<int> Order;
  bool Exchanged = false;
  std::vector<TProofPart> DroppedNodes;      // with the bound that reached the best objective
  std::vector<TFixedPairs> EquivalentNodes;  // each holds no placement better than another's
};

// Places the depth heaviest free elements (by the sum of their connections), one after the
// other, on every free position, and keeps the nodes whose Gilmore-Lawler node bound lies below
// upperObjective. Of the positions that a symmetry of the distances keeping the taken ones
// maps onto each other (a grid's mirror images, say), only the first is taken: its part holds
// a placement as good as any of theirs. Where only the connections have such symmetries, the
// roles are exchanged: the depth positions with the largest distance sums, one after the
// other, go on every free element. Fails as the bounds do (range rule, BadFixedPairs), and
// with OutOfRange past kMaxProofParts parts or more than 32767 elements.
TResult<TProofSplit, TProblemFault> SplitQapProof(const TQapInstance& instance,
                                                  const TFixedPairs& fixed, int depth,
                                                  std::int64_t upperObjective);
// The same for a problem already checked, keeping its pins.
TResult<TProofSplit, TProblemFault> SplitQapProof(const TCheckedQapProblem& problem, int depth,
                                                  std::int64_t upperObjective);

}  // namespace tolvane
