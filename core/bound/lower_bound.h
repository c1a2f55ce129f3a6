// A lower bound on the objective (twice L) of a placement problem: no placement is shorter,
// and a placement whose objective equals it is optimal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The bounds a caller may ask for: one per line of the registry (BoundMethods), and Best, the
// highest of those that apply.
enum class TBoundMethod {
  GilmoreLawler,
  Eigenvalue,
  QuadraticProgramming,
  DoublyNonnegative,
  Best
};

// What a method is given: the checked problem, its pins and how many elements they leave free.
struct TBoundContext {
  const TQapInstance& Instance;
  const TQapWorkForm& Form;        // the instance's work form
  const TFixedPairs& Fixed;        // checked by CheckFixedPairs
  const std::vector<int>& Pinned;  // PinnedPositions of Fixed
  int Free = 0;                    // elements not pinned
  int Threads = 1;                 // the threads a rising method may take
};

// One bound method as every front end names and offers it.
struct TBoundMethodInfo {
  TBoundMethod Method;
  const char* Name;      // as the command line and Python write it: "glb"
  const char* Text;      // as tolvane-cli's reports name it: "Gilmore-Lawler"
  const char* Label;     // as the window names it (UTF-8)
  const char* FullName;  // as a refusal names it: "eigenvalue bound"
  const char* Help;      // what --method's help says of it, after its name in parentheses
  bool NeedsSymmetric;   // applies only where C or D is symmetric (the work form is)
  int MaxFree;           // applies up to this many free elements; 0 for any number
  // Past MaxFree: empty when it applies all the same, else what its refusal adds to "takes at
  // most MaxFree free elements; this problem has N"; nullptr for always refused.
  std::string (*PastMaxFree)(const TBoundContext& context);
  bool Rises;  // works for the seconds given (at least one step), rising as it does
  // For a rising method: whether Best runs it beside the others for seconds with free elements;
  // nullptr for always.
  bool (*TakenByBest)(const TBoundContext& context, double seconds);
  // The bound as an objective of the instance (not yet raised to the grain) within run's time;
  // nothing when it found no finite value.
  std::optional<std::int64_t> (*Compute)(const TBoundContext& context, TRunControl& run);
};

// The registry, in the order a tie between two bounds is named (the cheaper and better known
// first); Best is not in it.
std::span<const TBoundMethodInfo> BoundMethods();
// The line of a method other than Best; the line named so, or nullptr (for "best" too).
const TBoundMethodInfo& BoundMethodInfo(TBoundMethod method);
const TBoundMethodInfo* BoundMethodInfoNamed(std::string_view name);

// The method's name as the command line writes it: "glb", "eigen", "qpb", "dnn" or "best"; and
// back; every name in the registry's order with "best" last.
const char* BoundMethodName(TBoundMethod method);
std::optional<TBoundMethod> BoundMethodNamed(std::string_view name);
std::vector<std::string> BoundMethodNames();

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
//   one iteration), over groups of alike elements (bound/grouped_dnn_bound.h) where that
//   lifting's face is at most half the plain one's or the free elements are more than
//   kMaxDnnFreeElements; fails (NotApplicable) as the eigenvalue bound does, and (OutOfRange)
//   with more than kMaxDnnFreeElements free elements in too many groups for the grouped form.
// - Best: the highest of those that apply, a tie named by the registry's order. With seconds
//   above 0 the rising ones it takes (the quadratic programming bound, and the doubly
//   nonnegative one where seconds allow twenty of its steps, DnnStepSeconds or
//   GroupedDnnStepSeconds) run side by side, each on its own thread, for that time; O(n^3)
//   without them.
// With fixed pairs, a bound on the placements that keep them: the exact cost among the pinned
// elements plus the bound of the rest with their costs to the pinned ones (for
// Gilmore-Lawler the proof's node bound). Every bound is raised to the objectives' grain
// (bound/objective_grain.h): the least value at or above it that a placement's objective can
// take. Fails as MakeQapWorkForm does for an instance
// outside the range rule, and with BadFixedPairs when the pairs fail CheckFixedPairs.
// A stop of run (when given) ends the time-taking bounds early with what they certified so far.
// threads is what the time-taking bounds take together: under Best beside the plain doubly
// nonnegative relaxation each other rising method takes one of them for a fifth of the time and
// the relaxation all of them (each other's once they end); beside the grouped one each other
// rising method takes one and the relaxation the rest (at least one).
TResult<TLowerBound, TProblemFault> QapLowerBound(const TQapInstance& instance, TBoundMethod method,
                                                  const TFixedPairs& fixed = {}, double seconds = 0,
                                                  const TRunControl* run = nullptr,
                                                  int threads = 1);

// The same for a problem already checked (its pins those of the bound).
TResult<TLowerBound, TProblemFault> QapLowerBound(const TCheckedQapProblem& problem,
                                                  TBoundMethod method, double seconds = 0,
                                                  const TRunControl* run = nullptr,
                                                  int threads = 1);

// The best bound's objective without the time-taking ones (QapLowerBound with Best and no
// seconds): what the search, the proof's root and the window start from.
TResult<std::int64_t, TProblemFault> QapObjectiveLowerBound(const TQapInstance& instance,
                                                            const TFixedPairs& fixed = {});
TResult<std::int64_t, TProblemFault> QapObjectiveLowerBound(const TCheckedQapProblem& problem);

}  // namespace tolvane
