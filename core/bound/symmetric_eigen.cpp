#include "bound/symmetric_eigen.h"

#include <cstddef>
#include <limits>
#include <vector>

extern "C" {
// LAPACK's Fortran entry, with the hidden lengths of its two character arguments.
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info,
             std::size_t jobzLength, std::size_t uploLength);
// BLAS's symmetric rank-k update c = alpha a a^T + beta c (lower triangle with "L", "N").
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            std::size_t uploLength, std::size_t transLength);
}

namespace tolvane {
namespace {

bool Decompose(char job, Eigen::MatrixXd& a, Eigen::VectorXd& values) {
  if (a.rows() > std::numeric_limits<int>::max() / 2) return false;
  const int n = static_cast<int>(a.rows());
  values.resize(n);
  if (n == 0) return true;
  int info = 0;
  // The first call asks for the work space.
  int lwork = -1, liwork = -1, iworkSize = 0;
  double workSize = 0;
  dsyevd_(&job, "L", &n, a.data(), &n, values.data(), &workSize, &lwork, &iworkSize, &liwork, &info,
          1, 1);
  if (info != 0) return false;
  lwork = static_cast<int>(workSize) + 1;
  liwork = iworkSize;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork > 0 ? liwork : 1));
  dsyevd_(&job, "L", &n, a.data(), &n, values.data(), work.data(), &lwork, iwork.data(), &liwork,
          &info, 1, 1);
  return info == 0;
}

}  // namespace

bool SymmetricEigenvectors(Eigen::MatrixXd& a, Eigen::VectorXd& values) {
  return Decompose('V', a, values);
}

bool SymmetricEigenvalues(Eigen::MatrixXd& a, Eigen::VectorXd& values) {
  return Decompose('N', a, values);
}

Eigen::MatrixXd TimesOwnTranspose(const Eigen::MatrixXd& b) {
  const int n = static_cast<int>(b.rows()), k = static_cast<int>(b.cols());
  Eigen::MatrixXd c = Eigen::MatrixXd::Zero(n, n);
  if (n == 0 || k == 0) return c;
  const double one = 1, zero = 0;
  dsyrk_("L", "N", &n, &k, &one, b.data(), &n, &zero, c.data(), &n, 1, 1);
  c.triangularView<Eigen::StrictlyUpper>() = c.transpose();
  return c;
}

}  // namespace tolvane
