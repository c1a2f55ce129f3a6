// A lower bound on the objective (twice L) of a placement problem: no placement is shorter,
// and a placement whose objective equals it is optimal.
#pragma once

#include <cstdint>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/qap_work_form.h"
#include "problem/result.h"

namespace tolvane {

// The Gilmore-Lawler bound on the form's objective sum_ij A[i][j] * B[p[i]][p[j]] (Scale
// times the instance's): the least-cost assignment of elements to positions, where putting
// element i on position k costs A[i][i] * B[k][k] plus the least scalar product of the rest
// of row i of A with the rest of row k of B (one sorted ascending, the other descending).
std::int64_t GilmoreLawlerBound(const TQapWorkForm& form);

// Lower bound on the objective: the largest of the Gilmore-Lawler bounds of the instance, of
// its transpose (both matrices transposed, same objective) and of its work form when that
// doubles one matrix. Fails as MakeQapWorkForm does for an instance outside the range rule.
//
// With fixed pairs, a bound on the placements that keep them: the exact cost among the pinned
// elements plus the Gilmore-Lawler bound of the rest with their costs to the pinned ones
// (the proof's node bound). Fails with BadFixedPairs when the pairs fail CheckFixedPairs.
TResult<std::int64_t, TProblemFault> QapObjectiveLowerBound(const TQapInstance& instance,
                                                            const TFixedPairs& fixed = {});

}  // namespace tolvane
