// The projected eigenvalue bound of Hadley, Rendl and Wolkowicz ("A new lower bound via
// projection for the quadratic assignment problem", Mathematics of Operations Research 17,
// 1992). Every permutation matrix X is ee^T/m + V Y V^T with V an orthonormal basis of the
// vectors orthogonal to e and Y orthogonal, which splits the objective of symmetric A and B
// (diagonals moved into the linear costs) exactly into
//   tr(A' Y B' Y^T) + (2/m) r_A^T X r_B + linear costs of X - s_A s_B / m^2
// with A' = V^T A V, r_A = A e and s_A = e^T A e (the same for B). The first term is at least
// the least scalar product of the eigenvalues of A' and B', the second and third together at
// least the value of one assignment problem. On the Nugent and Hadley families it lies well
// above Gilmore-Lawler's (nug30: 5266 against 4539 of the optimum 6124).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "problem/qap_work_form.h"

namespace tolvane {

// Bound, in form units, on every placement that keeps element i on position pinned[i] wherever
// that is >= 0 (an empty pinned: none); the fixed elements' cost among themselves and with the
// free ones is counted exactly. Nothing when the form is not symmetric (both matrices of the
// instance asymmetric), where the split above does not hold. Computed in floating point and
// rounded toward safety: the eigenvalues' error is bounded generously (1e-10 of the scale of
// the terms, and one unit more), so the result is never above the true bound. O(m^3).
std::optional<std::int64_t> ProjectedEigenvalueBound(const TQapWorkForm& form,
                                                     const std::vector<int>& pinned = {});

}  // namespace tolvane
