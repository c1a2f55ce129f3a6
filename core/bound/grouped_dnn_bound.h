// The doubly nonnegative relaxation over groups of interchangeable elements. Free elements
// that no placement can tell apart (the same connections to every other element and the same
// linear costs, such as the many unconnected elements of esc128 or the two kinds of cell of
// tai256c) are one group; a placement is then only which group each free position holds, a
// 0/1 matrix X (m positions x g groups) with one group per position and each group on as many
// positions as it has elements. Its lifting Y = [1; x][1; x]^T has order m g + 1 instead of
// m^2 + 1, and its face (those of the lifted placements span) has order (m - 1)(g - 1) + 1, so
// the relaxation of a problem of a few hundred elements in a few dozen groups takes the steps
// the plain one (bound/dnn_bound.h) takes at 50 elements. The same holds for positions that no
// placement can tell apart, with the roles of the two matrices exchanged: the side with fewer
// groups is taken. The ADMM steps and the certificate are those of the plain relaxation, after
// de Klerk and Sotirov's observation ("Exploiting group symmetry in semidefinite programming
// relaxations of the quadratic assignment problem", Mathematical Programming 122, 2010) that
// the relaxation may be solved over the matrices that the problem's symmetries fix.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "bound/dnn_bound.h"
#include "problem/qap_work_form.h"
#include "run/run_control.h"

namespace tolvane {

// The largest order of the grouped lifting the relaxation takes: as many numbers per matrix as
// the plain relaxation at kMaxDnnFreeElements (134 MB each, about a dozen of them).
inline constexpr int kMaxGroupedDnnOrder = kMaxDnnFreeElements * kMaxDnnFreeElements + 1;

struct TGroupedLifting {
  int Free = 0;       // free elements (and positions)
  int Groups = 0;     // groups on the side with fewer of them; Free when nothing is alike
  int Order = 1;      // of the lifted matrix, Free * Groups + 1
  int FaceOrder = 1;  // of the face, (Free - 1) * (Groups - 1) + 1
  bool Applies() const { return Groups < Free; }
};

// How the free elements of the form with those pins fall into groups. The form must be
// symmetric.
TGroupedLifting GroupedLifting(const TQapWorkForm& form, const std::vector<int>& pinned);

// Whether the relaxation is taken over the groups rather than plain: where it is the only one
// (past kMaxDnnFreeElements, within kMaxGroupedDnnOrder) or its face is at most half the plain
// one's (esc32e: 5 groups of 32, 125 against 962, 0 % gap at 10 s where the plain one stands
// at 50 %).
bool GroupedDnnPreferred(const TGroupedLifting& lifting);

// About how long one step takes on one core, as DnnStepSeconds does for the plain relaxation.
double GroupedDnnStepSeconds(const TGroupedLifting& lifting);

// As DoublyNonnegativeBound, over the grouped lifting; nothing when the form is not symmetric
// or the lifting's order exceeds kMaxGroupedDnnOrder. With every free element in a group of
// its own it is the plain relaxation.
TDnnBoundRun GroupedDnnBound(const TQapWorkForm& form, const std::vector<int>& pinned,
                             TRunControl& run, int maxIterations = 100000,
                             std::atomic<std::int64_t>* rising = nullptr);

}  // namespace tolvane
