// The instance in the form the search and the bound work on. When either matrix is symmetric
// the other is replaced by its sum with its transpose, which doubles the objective of every
// placement and makes both symmetric, so that the cheaper symmetric formulas apply.
#pragma once

#include <cstdint>
#include <vector>

#include "problem/qap_instance.h"

namespace tolvane {

struct TQapWorkForm {
  int Size = 0;
  std::vector<std::int64_t> A;  // connections, row-major
  std::vector<std::int64_t> B;  // distances, row-major
  bool Symmetric = false;       // both A and B are symmetric
  int Scale = 1;                // objective here = Scale * objective of the instance
  // True when every value the swap state computes fits in 32-bit integers, when it is a
  // whole number below 2^53 (held exactly by a double), and when it fits in 64-bit integers.
  bool FitsInt32 = false;
  bool FitsDouble = false;
  bool FitsInt64 = false;
};

TQapWorkForm MakeQapWorkForm(const TQapInstance& instance);

}  // namespace tolvane
