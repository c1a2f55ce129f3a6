// Eigenvalues and eigenvectors of a symmetric matrix by LAPACK's divide and conquer (dsyevd),
// several times faster than Eigen's own solver at the orders the doubly nonnegative bound
// works at (842 at n = 30) when LAPACK is an optimized one such as OpenBLAS.
#pragma once

#include <Eigen/Dense>

namespace tolvane {

// Replaces the symmetric matrix a (its lower triangle is read) by its eigenvectors, one per
// column, and sets values to its eigenvalues in ascending order. False when LAPACK reports a
// failure (it did not converge); a and values are then unspecified.
bool SymmetricEigenvectors(Eigen::MatrixXd& a, Eigen::VectorXd& values);

// The eigenvalues alone, ascending; a is overwritten. False as above.
bool SymmetricEigenvalues(Eigen::MatrixXd& a, Eigen::VectorXd& values);

// b b^T by BLAS's symmetric rank-k update (half the work of a general product).
Eigen::MatrixXd TimesOwnTranspose(const Eigen::MatrixXd& b);

}  // namespace tolvane
