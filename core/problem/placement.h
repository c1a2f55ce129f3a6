// The one-pass placement rule: elements by ascending connection sums, positions by descending
// distance sums, the k-th of each paired.
#pragma once

#include <utility>
#include <vector>

#include "problem/qap_instance.h"
#include "problem/work_matrices.h"

namespace tolvane {

enum class TSortDirection { Ascending, Descending };

// Lengths of the starting placement and of the result.
struct TPlacementLengths {
  double LInitial = 0;
  double LFinal = 0;
};

// Sets RowSum of rows 1 .. n to the sum of their entries 1 .. n, diagonal included.
void SumRows(TWorkMatrix& matrix, int n);

// Stable ordering of rows 1 .. n by RowSum; rows with equal sums keep their order.
void SortRows(TWorkMatrix& matrix, int n, TSortDirection direction);

// 0.5 * sum over i, j in 1 .. n of c[i][j] * d[i][j], summed exactly in 64-bit integers.
double HalfProductSum(const TWorkMatrix& c, const TWorkMatrix& d, int n);

// Reorders columns 1 .. n of every row 1 .. n to follow the row order given by the rows' Ids,
// so that entry (k, l) becomes the old entry (Id of row k, Id of row l).
void PermuteColumnsByIds(TWorkMatrix& matrix, int n);

// Reorders problem's matrices so that they describe a placement and returns L before and
// after. placement puts element i on position placement[i] (both counted from 0, relative to
// the matrices as they stand); row k + 1 of the result is element elementOrder[k] in C and its
// position in D, with the columns of both following their rows, the Ids the old row numbers
// and RowSum the row sums. Entries beyond column n travel with their rows. Throws
// std::invalid_argument when placement or elementOrder is no ordering of 0 .. n - 1.
TPlacementLengths ApplyPlacement(TProblem& problem, const std::vector<int>& placement,
                                 const std::vector<int>& elementOrder);

// The same with the elements in their present order: row k of C stays element k.
TPlacementLengths ApplyPlacement(TProblem& problem, const std::vector<int>& placement);

// The whole computation on problem's matrices: sums the rows, orders C ascending and D
// descending by row sums, pairs the k-th of each and applies that placement (the step
// ApplyPlacement takes), returning L of the starting placement and L of the result.
// Afterwards element MatrixC[k].Id goes to position MatrixD[k].Id for k = 1 .. n.
TPlacementLengths RunPlacement(TProblem& problem);

// The same rule on an instance of any size, leaving it as it is.
struct TOrderedPlacement {
  // (element, position), counted from 0, in the rule's order (the k-th row of the ordered C
  // paired with the k-th row of the ordered D).
  std::vector<std::pair<int, int>> Pairs;
  // Placement[element] = position.
  std::vector<int> Placement;
  TPlacementLengths Lengths;
};
TOrderedPlacement OrderPlacement(const TQapInstance& instance);

// The rule's pairs alone, without the two lengths (each an O(n^2) pass): what a start needs.
std::vector<std::pair<int, int>> OrderedPairs(const TQapInstance& instance);

// OrderedPairs as a placement: element i on position [i].
std::vector<int> OrderedStart(const TQapInstance& instance);

}  // namespace tolvane
