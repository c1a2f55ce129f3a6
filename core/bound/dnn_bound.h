// The doubly nonnegative (DNN) relaxation of the placement problem, solved by the alternating
// direction method of multipliers: the semidefinite relaxation of Zhao, Karisch, Rendl and
// Wolkowicz ("Semidefinite programming relaxations for the quadratic assignment problem",
// Journal of Combinatorial Optimization 2, 1998) on its minimal face, with the ADMM splitting
// of Oliveira, Wolkowicz and Xu ("ADMM for the SDP relaxation of the QAP", Mathematical
// Programming Computation 10, 2018).
//
// A placement X (m x m, m free elements) lifts to Y = [1; x][1; x]^T with x = vec(X). Every
// such Y lies in the face Y = V R V^T, R positive semidefinite with trace m + 1, V an
// orthonormal basis of the span of the lifted placements ((m - 1)^2 + 1 columns); and in the
// polyhedron P: Y_00 = 1, zero where one element sits on two positions or two elements on one
// (the gangster entries), diag(Y) equal to its first row, 0 <= Y <= 1. ADMM alternates the two
// sets through the constraint Y = V R V^T with multiplier Z. Every Z, not only the last,
// certifies the bound
//   min over Y in P of <L + Z, Y>  -  (m + 1) * largest eigenvalue of V^T Z V,
// (L the lifted objective), which is how the bound is "anytime": it rises as the iterations
// go, and any moment may stop it. O(m^6) per iteration (one reduction to tridiagonal form of
// order (m - 1)^2 + 1, then the eigenvectors of one side of the projection's shift), less where
// the problem's symmetries split the face into blocks (bound/symmetry_blocks.h); memory about a
// dozen matrices of order m^2 + 1 (docs/performance.md gives the step's time and memory).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "problem/qap_work_form.h"
#include "run/run_control.h"

namespace tolvane {

// The most free elements the relaxation takes: at 64 each matrix holds 4097^2 doubles and one
// iteration takes seconds (docs/performance.md).
inline constexpr int kMaxDnnFreeElements = 64;

// About how long one ADMM step on the whole face takes with m free elements on threads threads
// of this class of machine with OpenBLAS (fitted to bench/lower_bound_bench's steps,
// bench/results): how a caller with a time budget decides whether the relaxation has time to
// rise.
double DnnStepSeconds(int m, int threads = 1);
// The same for the step a run on form with pinned makes (pinned as DoublyNonnegativeBound
// takes it): on the blocks of the group-symmetric reduction where the run takes it, on threads
// threads. Finds the problem's symmetries, a small part of one step's time.
double DnnStepSeconds(const TQapWorkForm& form, const std::vector<int>& pinned, int threads);

// Where the ADMM of a run stood when it ended, so that a later run on the same problem with the
// same pins goes on from there instead of the barycentre (the window's second run, a child of a
// node in the proof). Y and Z are symmetric of order m^2 + 1 (m free elements), column-major; Z
// is in units of the objective divided by Scale. Nothing in it is trusted: a state whose
// fingerprint or shape does not match the run is ignored, and every bound is certified from Z
// afresh, so a wrong Z can only give a weaker bound, never an unsound one.
struct TDnnState {
  std::uint64_t Fingerprint = 0;  // DnnFingerprint of the form and the pins it belongs to
  int FreeElements = 0;
  std::vector<double> Y, Z;
  double Scale = 1;    // the lifted objective's divisor when Z was formed
  double Penalty = 0;  // ADMM's penalty
  int Steps = 0;       // ADMM steps of every run that led here
};

// A fingerprint of the work form's matrices and the pins (pinned[i] >= 0: element i on that
// position): two runs with the same one bound the same problem.
std::uint64_t DnnFingerprint(const TQapWorkForm& form, const std::vector<int>& pinned);

// The start of the child of a node that pins element to position (free there; pinned holds the
// node's pins, parent the state of a run on the node): the parent's dual restricted to the
// child's face, the terms of the pinned entry folded into the child's first row and column, so
// that it weighs each of the child's placements as the parent's weighed it. Nothing when parent
// is not the node's state (its fingerprint) or the pair is not free.
std::optional<TDnnState> ChildDnnState(const TDnnState& parent, const TQapWorkForm& form,
                                       const std::vector<int>& pinned, int element, int position);

struct TDnnBoundRun {
  // Form units; nothing when the form is not symmetric or more than kMaxDnnFreeElements
  // elements are free.
  std::optional<std::int64_t> Bound;
  int Iterations = 0;
  // The blocks of the face a step decomposes: 1 without the group-symmetric reduction.
  int Blocks = 1;
  bool Warm = false;  // the run went on from TDnnOptions::Warm
  // Where the run ended, when TDnnOptions::KeepState asked for it and steps were made.
  std::shared_ptr<const TDnnState> State;
};

// How a step projects onto the semidefinite face: by the eigenvectors of the smaller side of
// the projection's shift only (one tridiagonal reduction, then those vectors), or by all of
// them (divide and conquer).
enum class TDnnProjection { Partial, Full };

struct TDnnOptions {
  int MaxIterations = 100000;
  // When given, each rise of the bound is stored there at once as an objective of the
  // instance, never lowering it.
  std::atomic<std::int64_t>* Rising = nullptr;
  // The threads the steps take (one below 16 free elements, where a thread costs more than it
  // saves, at most four, past which a step grows no shorter): the products with the face, the
  // per-entry work on the lifted matrices and the blocks of the projection are shared among
  // them; the calls into BLAS's level-3 routines (the reductions to tridiagonal form among
  // them) are taken one at a time (bound/symmetric_eigen.h). On the symmetry's blocks the
  // iterates are the same on any number of threads; on the whole face the eigenvectors' ranges
  // split among the threads differ in rounding.
  int Threads = 1;
  TDnnProjection Projection = TDnnProjection::Partial;
  // The group-symmetric reduction of the step (bound/symmetry_blocks.h) where the problem's
  // symmetries split the face into blocks that make it cheaper; off, every step decomposes
  // the whole face.
  bool Symmetry = true;
  // Goes on from this state where it belongs to the run (its fingerprint and shape), certifying
  // its Z before the first step; ignored otherwise.
  const TDnnState* Warm = nullptr;
  // Hands back the state the run ends in (TDnnBoundRun::State): two matrices of order m^2 + 1.
  bool KeepState = false;
};

// Bound, in form units, on every placement that keeps element i on position pinned[i] wherever
// that is >= 0 (empty: none), after at most options.MaxIterations ADMM steps or until run's
// time limit or stop flag, whichever comes first (the first step is always made). The
// floating-point terms are rounded toward safety with a wide margin.
TDnnBoundRun DoublyNonnegativeBound(const TQapWorkForm& form, const std::vector<int>& pinned,
                                    TRunControl& run, const TDnnOptions& options = {});

}  // namespace tolvane
