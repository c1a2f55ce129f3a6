// The instance in the form the search, the bounds and the proof all work on, and the one rule
// that decides which instances they take. When either matrix is symmetric the other is
// replaced by its sum with its transpose, which doubles the objective of every placement and
// makes both symmetric, so that the cheaper symmetric formulas apply and every row of a bound
// sees the flows in both directions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/result.h"

namespace tolvane {

// The largest magnitude any method forms on its way to a length or a bound of the instance
// (see CheckQapRange); below kMaxQapReach every one is exact in 64-bit integers.
struct TQapRange {
  long double Reach = 0;
};
inline constexpr long double kMaxQapReach = 4611686018427387904.0L;  // 2^62

// The one range rule of the core, for the search, every bound and the proof alike. With S the
// sum of |C|, L its largest row or column sum, M its largest entry, D its largest |D|
// and n the size, every number formed stays within
//   Reach = 2 D (2 S + 8 L + 16 M + 8 (n + 1) L),
// which must lie below 2^62 (a factor of two below the 64-bit limit):
// - the search: a delta is a difference of two objectives (at most S D each), the gap to the
//   best below another, the sums inside one delta and its update terms add (8 L + 16 M) D,
//   and the work form may double one matrix (the factor 2 in front);
// - the bounds and the proof: every cost of an assignment problem is at most 4 L D in the work
//   form, and each of its n + 1 dual values at most that many such costs.
// Refuses as well matrices that are not Size x Size (OutOfRange, with a one-line message).
TResult<TQapRange, TProblemFault> CheckQapRange(const TQapInstance& instance);

struct TQapWorkForm {
  int Size = 0;
  std::vector<std::int64_t> A;  // connections, row-major
  std::vector<std::int64_t> B;  // distances, row-major
  bool Symmetric = false;       // both A and B are symmetric
  int Scale = 1;                // objective here = Scale * objective of the instance
  // True when every value the swap state computes in its value type fits in 32-bit integers,
  // when it is a whole number of at most 2^53 (held exactly by a double); every value fits in
  // 64 bits. The rule (MakeQapWorkForm) bounds what a delta and its update can reach, which
  // grows with the largest row sum, not with the sum of all entries.
  bool FitsInt32 = false;
  bool FitsDouble = false;

  // sum_ij A[i][j] * B[p[i]][p[j]]: Scale times the instance's objective of placement.
  std::int64_t Objective(const std::vector<int>& placement) const;

  // An objective of the instance (a target or a known bound) in form units, clamped to the
  // 64-bit range; nothing stands for the lowest value (no target, no bound).
  std::int64_t FormValue(std::optional<std::int64_t> objective) const;
  // The least objective of the instance at or above a value in form units (objectives are
  // whole numbers): how a bound in form units is reported.
  std::int64_t ObjectiveAtLeast(std::int64_t formValue) const {
    return formValue / Scale + (formValue % Scale > 0 ? 1 : 0);
  }
};

// The work form of an instance that passes CheckQapRange; its fault otherwise.
TResult<TQapWorkForm, TProblemFault> MakeQapWorkForm(const TQapInstance& instance);

// An instance checked once for every stage of one path (the bound, the search, the proof, the
// split): it passed the range rule, Form is its work form, and Fixed passed CheckFixedPairs.
// A stage given one checks none of that again.
struct TCheckedQapProblem {
  const TQapInstance* Instance = nullptr;  // outlives this
  TFixedPairs Fixed;
  TQapWorkForm Form;
};

// The checked problem of instance keeping fixed; the fault of MakeQapWorkForm or of
// CheckFixedPairs, in that order.
TResult<TCheckedQapProblem, TProblemFault> CheckQapProblem(const TQapInstance& instance,
                                                           const TFixedPairs& fixed);

// NotAPlacement unless start is one of instance's placements.
TResult<void, TProblemFault> CheckStartPlacement(const TQapInstance& instance,
                                                 const std::vector<int>& start);

// What a run from start keeping fixed (the search, the proof) checks on entry: the work form
// as above, start a placement (NotAPlacement) and the pins sound (CheckFixedPairs).
TResult<TQapWorkForm, TProblemFault> MakeQapRunForm(const TQapInstance& instance,
                                                    const std::vector<int>& start,
                                                    const TFixedPairs& fixed);

}  // namespace tolvane
