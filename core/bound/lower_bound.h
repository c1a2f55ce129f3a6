// A lower bound on L for a placement problem: no placement is shorter, and a placement whose
// length equals it is optimal.
#pragma once

#include <cstdint>
#include <vector>

#include "problem/qap_instance.h"
#include "problem/qap_work_form.h"
#include "problem/result.h"

namespace tolvane {

// Minimum-cost assignment of n rows to n columns of a row-major cost matrix (Hungarian
// method, shortest augmenting paths with potentials, O(n^3)). Returns the least total cost
// and, when columnOfRow is given, the column chosen for each row.
std::int64_t SolveAssignment(const std::vector<std::int64_t>& cost, int n,
                             std::vector<int>* columnOfRow = nullptr);

// The Gilmore-Lawler bound on the objective sum_ij C[i][j] * D[p[i]][p[j]]: the least-cost
// assignment of elements to positions, where putting element i on position k costs
// C[i][i] * D[k][k] plus the least scalar product of the rest of row i of C with the rest of
// row k of D (one sorted ascending, the other descending).
std::int64_t GilmoreLawlerBound(const TQapInstance& instance);

// Lower bound on the objective: the largest of the Gilmore-Lawler bounds of the instance, of
// its transpose (both matrices transposed, same objective) and, when one matrix is
// symmetric, of the form with the other matrix summed with its transpose (twice the
// objective). Fails as MakeQapWorkForm does.
TResult<std::int64_t, TProblemFault> QapObjectiveLowerBound(const TQapInstance& instance);

}  // namespace tolvane
