// A placement problem in the flat form the search and the bound work on: n, then the
// connections C (between elements) and the distances D (between positions) as row-major n x n
// integer matrices. A placement p puts element i on position p[i] (both counted from 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "problem/result.h"
#include "problem/work_matrices.h"

namespace tolvane {

struct TQapInstance {
  int Size = 0;
  std::vector<std::int64_t> Connections;  // C, Size * Size, row-major
  std::vector<std::int64_t> Distances;    // D, Size * Size, row-major

  std::int64_t C(int i, int j) const { return Connections[Index(i, j)]; }
  std::int64_t D(int k, int l) const { return Distances[Index(k, l)]; }
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(Size) +
           static_cast<std::size_t>(j);
  }
};

// The instance of problem's matrices as they stand (entries 1 .. n of rows 1 .. n): element i
// and position i of the instance are row i + 1 of MatrixC and MatrixD.
TQapInstance QapInstanceFromProblem(const TProblem& problem);

enum class TProblemFault {
  OutOfRange,     // n or an entry outside what the caller takes, or sums past 64 bits
  NotAPlacement,  // a start that is not an ordering of 0 .. n - 1
  BadFixedPairs,  // fixed pairs outside the problem, or two on one element or position
  NotApplicable,  // a method that does not apply to this problem
};

// The instance in the window's and the data file's form. Refuses, with a one-line message, n
// outside 3 .. 50 and entries outside 0 .. 65535 (a data file's words). Unused rows and columns
// stay 0.
TResult<TProblem, TProblemFault> ProblemFromInstance(const TQapInstance& instance);

// The full quadratic assignment objective sum_ij C[i][j] * D[p[i]][p[j]], exact in 64 bits
// for instances that pass CheckQapRange (problem/qap_work_form.h).
std::int64_t QapObjective(const TQapInstance& instance, const std::vector<int>& placement);

// L of a placement: half the objective, as the nearest double (exact below 2^53).
double QapLength(const TQapInstance& instance, const std::vector<int>& placement);

// L = objective / 2 written exactly in decimal: "12", "-3", "12.5".
std::string QapLengthText(std::int64_t objective);

// The placement in QAPLIB's solution form: n and the objective (twice L) on the first line,
// then the position of each element counted from 1, twenty to a line.
std::string QaplibSolutionText(std::int64_t objective, const std::vector<int>& placement);

// True when placement holds each of 0 .. Size - 1 exactly once.
bool IsPlacement(const TQapInstance& instance, const std::vector<int>& placement);

}  // namespace tolvane
