// The dense kernels of the doubly nonnegative bound, by LAPACK and BLAS: eigenvalues and
// eigenvectors of a symmetric matrix by divide and conquer (dsyevd), several times faster than
// Eigen's own solver at the orders the doubly nonnegative bound works at (842 at n = 30) when
// LAPACK is an optimized one such as OpenBLAS.
#pragma once

#include <Eigen/Dense>
#include <vector>

namespace tolvane {

// Keeps LAPACK's work space between calls: the bound decomposes a matrix of one order hundreds
// of times, and a fresh work space of that size costs page faults each time.
class TSymmetricEigen {
 public:
  // Replaces the symmetric matrix a (its lower triangle is read) by its eigenvectors, one per
  // column, and sets values to its eigenvalues in ascending order. False when LAPACK reports a
  // failure (it did not converge); a and values are then unspecified.
  bool Vectors(Eigen::MatrixXd& a, Eigen::VectorXd& values);

  // The eigenvalues alone, ascending; a is overwritten. False as above.
  bool Values(Eigen::MatrixXd& a, Eigen::VectorXd& values);

 private:
  bool Divide(char job, Eigen::MatrixXd& a, Eigen::VectorXd& values);
  double* Work(int size);
  int* IntegerWork(int size);

  std::vector<double> work_;
  std::vector<int> iwork_;
};

// b b^T by BLAS's symmetric rank-k update (half the work of a general product), into c.
void TimesOwnTranspose(const Eigen::MatrixXd& b, Eigen::MatrixXd& c);

}  // namespace tolvane
