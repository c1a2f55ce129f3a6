#include "bound/symmetric_eigen.h"

#include <cstddef>
#include <limits>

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

bool FitsLapack(Eigen::Index n) { return n <= std::numeric_limits<int>::max() / 2; }

}  // namespace

double* TSymmetricEigen::Work(int size) {
  if (work_.size() < static_cast<std::size_t>(size)) work_.resize(static_cast<std::size_t>(size));
  return work_.data();
}

int* TSymmetricEigen::IntegerWork(int size) {
  if (iwork_.size() < static_cast<std::size_t>(size)) iwork_.resize(static_cast<std::size_t>(size));
  return iwork_.data();
}

bool TSymmetricEigen::Divide(char job, Eigen::MatrixXd& a, Eigen::VectorXd& values) {
  if (!FitsLapack(a.rows())) return false;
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
  liwork = iworkSize > 0 ? iworkSize : 1;
  dsyevd_(&job, "L", &n, a.data(), &n, values.data(), Work(lwork), &lwork, IntegerWork(liwork),
          &liwork, &info, 1, 1);
  return info == 0;
}

bool TSymmetricEigen::Vectors(Eigen::MatrixXd& a, Eigen::VectorXd& values) {
  return Divide('V', a, values);
}

bool TSymmetricEigen::Values(Eigen::MatrixXd& a, Eigen::VectorXd& values) {
  return Divide('N', a, values);
}

void TimesOwnTranspose(const Eigen::MatrixXd& b, Eigen::MatrixXd& c) {
  const int n = static_cast<int>(b.rows()), k = static_cast<int>(b.cols());
  c.resize(n, n);
  if (k == 0) c.setZero();
  if (n == 0 || k == 0) return;
  const double one = 1, zero = 0;
  dsyrk_("L", "N", &n, &k, &one, b.data(), &n, &zero, c.data(), &n, 1, 1);
  c.triangularView<Eigen::StrictlyUpper>() = c.transpose();
}

}  // namespace tolvane
