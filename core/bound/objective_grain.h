// The grain of a problem's objectives: every placement that keeps the pins has an objective
// (twice L) congruent to one residue modulo one step, so a lower bound can be raised to the
// least such value at or above it (a bound of 26.5 proves 27 where every L is whole).
#pragma once

#include <cstdint>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/qap_work_form.h"

namespace tolvane {

struct TObjectiveGrain {
  // Every objective is Residue plus a multiple of Step; Step 0: every placement has the
  // objective Residue, Step 1: nothing is known.
  std::int64_t Step = 1;
  std::int64_t Residue = 0;  // in 0 .. Step - 1 (the objective itself when Step is 0)

  // The least value at or above bound that an objective can take (bound itself when Step is
  // 0 and bound lies above the one objective, which no true bound does).
  std::int64_t RoundUp(std::int64_t bound) const;
};

// The grain of instance's placements that keep fixed, in O(n^2). fixed must pass
// CheckFixedPairs and instance the range rule (MakeQapWorkForm); Step 1 otherwise.
TObjectiveGrain QapObjectiveGrain(const TQapInstance& instance, const TFixedPairs& fixed = {});
// The same for a problem already checked.
TObjectiveGrain QapObjectiveGrain(const TCheckedQapProblem& problem);

}  // namespace tolvane
