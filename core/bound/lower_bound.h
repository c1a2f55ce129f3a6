// A lower bound on the objective (twice L) of a placement problem: no placement is shorter,
// and a placement whose objective equals it is optimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/qap_work_form.h"
#include "problem/result.h"
#include "run/run_control.h"

namespace tolvane {

// The Gilmore-Lawler bound on the form's objective sum_ij A[i][j] * B[p[i]][p[j]] (Scale
// times the instance's): the least-cost assignment of elements to positions, where putting
// element i on position k costs A[i][i] * B[k][k] plus the least scalar product of the rest
// of row i of A with the rest of row k of B (one sorted ascending, the other descending).
std::int64_t GilmoreLawlerBound(const TQapWorkForm& form);

// The bounds a caller may ask for: Gilmore-Lawler's, the projected eigenvalue bound
// (bound/eigenvalue_bound.h), the quadratic programming bound (bound/quadratic_bound.h), the
// doubly nonnegative relaxation (bound/dnn_bound.h; all three need C or D symmetric), or the
// highest of them.
enum class TBoundMethod {
  GilmoreLawler,
  Eigenvalue,
  QuadraticProgramming,
  DoublyNonnegative,
  Best
};

// The method's name as the command line writes it: "glb", "eigen", "qpb", "dnn" or "best"; and
// back.
const char* BoundMethodName(TBoundMethod method);
std::optional<TBoundMethod> BoundMethodNamed(std::string_view name);

struct TLowerBound {
  std::int64_t Objective = 0;  // no placement's objective (twice L) is below it
  TBoundMethod Method = TBoundMethod::GilmoreLawler;  // the bound that gave it
};

// A lower bound on the objective by the given method.
// - Gilmore-Lawler: the largest of the Gilmore-Lawler bounds of the instance, of its transpose
//   (both matrices transposed, same objective) and of its work form when that doubles one
//   matrix.
// - Eigenvalue: the projected eigenvalue bound of the work form; fails (NotApplicable) when
//   both matrices are asymmetric.
// - QuadraticProgramming: Frank-Wolfe on the quadratic programming bound for up to seconds
//   (at least one iteration); fails (NotApplicable) as the eigenvalue bound does.
// - DoublyNonnegative: ADMM on the doubly nonnegative relaxation for up to seconds (at least
//   one iteration); fails (NotApplicable) as the eigenvalue bound does, and (OutOfRange) with
//   more than kMaxDnnFreeElements free elements.
// - Best: the highest of those that apply. With seconds above 0 the quadratic programming
//   bound and, where seconds allow twenty of its steps (DnnStepSeconds), the doubly
//   nonnegative one run side by side on two threads for that time; O(n^3) without it.
// With fixed pairs, a bound on the placements that keep them: the exact cost among the pinned
// elements plus the bound of the rest with their costs to the pinned ones (for
// Gilmore-Lawler the proof's node bound). Every bound is raised to the objectives' grain
// (bound/objective_grain.h): the least value at or above it that a placement's objective can
// take. Fails as MakeQapWorkForm does for an instance
// outside the range rule, and with BadFixedPairs when the pairs fail CheckFixedPairs.
// A stop of run (when given) ends the time-taking bounds early with what they certified so far.
TResult<TLowerBound, TProblemFault> QapLowerBound(const TQapInstance& instance, TBoundMethod method,
                                                  const TFixedPairs& fixed = {}, double seconds = 0,
                                                  const TRunControl* run = nullptr);

// The best bound's objective without the time-taking ones (QapLowerBound with Best and no
// seconds): what the search, the proof's root and the window start from.
TResult<std::int64_t, TProblemFault> QapObjectiveLowerBound(const TQapInstance& instance,
                                                            const TFixedPairs& fixed = {});

}  // namespace tolvane
