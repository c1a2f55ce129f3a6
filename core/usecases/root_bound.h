// The root bound: a lower bound on the objective of a whole problem (with its pins) by the
// method asked for; what tolvane-cli's `bound` prints and the window's search starts from.
#pragma once

#include <cstdint>

#include "bound/lower_bound.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/result.h"
#include "run/run_control.h"

namespace tolvane {

struct TRootBoundRequest {
  TBoundMethod Method = TBoundMethod::Best;
  TFixedPairs Fixed;   // pinned elements: a bound on the placements that keep them
  double Seconds = 0;  // time for the bounds that rise as they work; 0 for the quick ones only
  int Threads = 1;     // what the bounds that rise take together
};

struct TRootBound {
  int Size = 0;                // elements of the problem
  TFixedPairs Fixed;           // the pins the bound keeps, as asked
  std::int64_t Objective = 0;  // twice L: no placement that keeps the pins is shorter
  TBoundMethod Method = TBoundMethod::GilmoreLawler;  // the bound that gave it
};

// QapLowerBound of the request under run (when given: its stop ends the rising bounds with
// what they certified so far); fails as QapLowerBound does.
TResult<TRootBound, TProblemFault> RootBound(const TQapInstance& instance,
                                             const TRootBoundRequest& request,
                                             const TRunControl* run = nullptr);

}  // namespace tolvane
