// A start for the search near the good basin: Frank-Wolfe descent on the relaxation of the
// problem over doubly stochastic matrices, then the nearest placement (the fast approximate
// quadratic programming of Vogelstein et al., PLoS ONE 2015). Graph matching and other large
// sparse problems, where the ordering rule's placement lies far from the matching, start here.
#pragma once

#include <cstdint>
#include <vector>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/result.h"
#include "run/run_control.h"

namespace tolvane {

struct TFrankWolfeOptions {
  // Steps of the descent at most, and the change of the relaxed solution (its Frobenius norm
  // divided by the square root of the free elements) under which it has converged.
  int MaxSteps = 30;
  double Tolerance = 0.03;
  // Pinned elements (seeds): kept on their positions, the relaxation ranges over the others.
  TFixedPairs Fixed;
};

struct TFrankWolfeResult {
  std::vector<int> Placement;   // the best placement met: the rounding or a step's vertex
  std::int64_t Objective = 0;   // its objective (twice L)
  double RelaxedObjective = 0;  // the objective of the relaxed solution the descent ended on
  double StartObjective = 0;    // the relaxed objective where it began (the barycenter)
  int Steps = 0;                // steps of the descent made
  bool Converged = false;       // it ended by Tolerance, not by MaxSteps or the run
  bool Cancelled = false;       // the run's stop flag or time limit ended it
  double Seconds = 0;
};

using TFrankWolfeRun = TResult<TFrankWolfeResult, TProblemFault>;

// Minimizes the objective relaxed to doubly stochastic matrices P (trace(C^T P D P^T), with the
// pinned rows and columns held) by Frank-Wolfe from the barycenter, each direction a linear
// assignment of the gradient C P D^T + C^T P D and each step the exact minimum along it, then
// rounds the end to the placement of largest overlap. The gradient is kept up to date from the
// steps' vertices, which costs O(nnz(C) * nnz(D) / n) a step on sparse matrices, O(n^3) dense.
// Holds one n x n matrix of doubles. When run ends it before the first step, the result is
// fallback (with the pins applied) and Cancelled. Fails when instance fails the range rule,
// fallback is not one of its placements or the pins fail CheckFixedPairs.
TFrankWolfeRun FrankWolfeStart(const TQapInstance& instance, const std::vector<int>& fallback,
                               const TFrankWolfeOptions& options, TRunControl& run);

}  // namespace tolvane
