// Which element and which position each row of a problem's matrices stands for. The window's
// grids are reordered by every placement it applies, but the user's numbering of elements and
// positions (as opened or typed) stays: the labels keep it. Row k of C and row k of D always
// describe one pair, so the placement the matrices describe is "the element of row k on the
// position of row k"; the labels name both in the user's numbering. A change of one element
// exchanged with another is priced here in O(n).
#pragma once

#include <cstdint>
#include <vector>

#include "problem/fixed_pairs.h"
#include "problem/placement.h"
#include "problem/qap_instance.h"
#include "problem/work_matrices.h"

namespace tolvane {

struct TRowLabels {
  // Elements[k], Positions[k]: the element and the position row k + 1 of the matrices stands
  // for, counted from 0. Both are orderings of 0 .. n - 1.
  std::vector<int> Elements;
  std::vector<int> Positions;

  // Row k stands for element k and position k.
  static TRowLabels Identity(int n);
  int Size() const { return static_cast<int>(Elements.size()); }
  // The placement in the user's numbering: element e on position Placement()[e].
  std::vector<int> Placement() const;
  // The row that stands for element (counted from 0); -1 when there is none.
  int RowOfElement(int element) const;
  // The labels after an apply step reordered problem's rows: row k is now the old row Id of
  // C's and of D's row k (ApplyPlacement and RunPlacement number them so).
  TRowLabels AfterReorder(const TProblem& problem) const;
  // The labels with the roles of C and D exchanged: each row's position becomes its element
  // and the other way round (the placement inverted).
  TRowLabels Exchanged() const { return {Positions, Elements}; }

  friend bool operator==(const TRowLabels&, const TRowLabels&) = default;
};

// Pinned elements (in the user's numbering) as fixed pairs of the rows: each pinned element's
// row stays on its own position (the pair (k, k)).
TFixedPairs RowFixedPairs(const TRowLabels& labels, const std::vector<bool>& pinned);

// The ordering rule, then the fixed pairs applied after it where they conflict (each pinned
// row exchanges positions with the row the rule gave its position), by the same apply step as
// RunPlacement. Without fixed pairs it is RunPlacement.
TPlacementLengths RunPlacementKeeping(TProblem& problem, const TFixedPairs& fixed);

// Change of the objective (twice L) when elements a and b exchange positions in placement:
// O(n), exact.
std::int64_t QapSwapDelta(const TQapInstance& instance, const std::vector<int>& placement, int a,
                          int b);

}  // namespace tolvane
