#include "bound/symmetric_eigen.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

extern "C" {
// LAPACK's Fortran entry, with the hidden lengths of its two character arguments.
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info,
             std::size_t jobzLength, std::size_t uploLength);
// BLAS's symmetric rank-k update c = alpha a a^T + beta c (lower triangle with "L", "N").
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            std::size_t uploLength, std::size_t transLength);
// The reduction to tridiagonal form, the eigenvalues of a tridiagonal matrix, the eigenvectors
// of a range of them, and the reflectors applied to those.
void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e,
             double* tau, double* work, const int* lwork, int* info, std::size_t uploLength);
void dsterf_(const int* n, double* d, double* e, int* info);
void dstemr_(const char* jobz, const char* range, const int* n, double* d, double* e,
             const double* vl, const double* vu, const int* il, const int* iu, int* m, double* w,
             double* z, const int* ldz, const int* nzc, int* isuppz, int* tryrac, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info, std::size_t jobzLength,
             std::size_t rangeLength);
void dormtr_(const char* side, const char* uplo, const char* trans, const int* m, const int* n,
             const double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, const int* lwork, int* info, std::size_t sideLength,
             std::size_t uploLength, std::size_t transLength);
}

namespace tolvane {
namespace {

bool FitsLapack(Eigen::Index n) { return n <= std::numeric_limits<int>::max() / 2; }

// Held around every call that reaches BLAS's level-3 routines (products, rank-k updates, and
// the LAPACK routines built on them). Debian's serial OpenBLAS shares their scratch among all
// callers without a lock: two threads in a product or a decomposition at once were seen to
// return entries wrong by whole units. The tridiagonal routines (dsterf, dstemr) keep to their own
// work space and run unlocked.
std::mutex& LevelThreeLock() {
  static std::mutex lock;
  return lock;
}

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
  const std::lock_guard hold(LevelThreeLock());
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

bool TSymmetricEigen::Reduce(Eigen::MatrixXd& a, Eigen::VectorXd& values) {
  if (!FitsLapack(a.rows())) return false;
  const int n = static_cast<int>(a.rows());
  values.resize(n);
  diagonal_.resize(n);
  offDiagonal_.resize(n);  // one more than the off-diagonal: dstemr's scratch
  tau_.resize(std::max(n, 1));
  if (n == 0) return true;
  int info = 0, lwork = -1;
  double workSize = 0;
  dsytrd_("L", &n, a.data(), &n, diagonal_.data(), offDiagonal_.data(), tau_.data(), &workSize,
          &lwork, &info, 1);
  if (info != 0) return false;
  lwork = static_cast<int>(workSize) + 1;
  {
    const std::lock_guard hold(LevelThreeLock());
    dsytrd_("L", &n, a.data(), &n, diagonal_.data(), offDiagonal_.data(), tau_.data(), Work(lwork),
            &lwork, &info, 1);
  }
  if (info != 0) return false;
  offDiagonal_[n - 1] = 0;
  values = diagonal_;
  scratchOffDiagonal_ = offDiagonal_;
  dsterf_(&n, values.data(), scratchOffDiagonal_.data(), &info);
  return info == 0;
}

bool TSymmetricEigen::VectorsOfPart(const Eigen::MatrixXd& a, int first, int count, double* vectors,
                                    double* selected, TRangePart& part) const {
  const int n = static_cast<int>(a.rows());
  const int low = first + 1, high = first + count;
  const double unused = 0;
  int found = 0, info = 0, tryRelative = 1;
  part.Diagonal.assign(diagonal_.data(), diagonal_.data() + n);
  part.OffDiagonal.assign(offDiagonal_.data(), offDiagonal_.data() + n);
  part.Values.resize(static_cast<std::size_t>(n));
  part.Support.resize(2 * static_cast<std::size_t>(count));
  int lwork = -1, liwork = -1, iworkSize = 0;
  double workSize = 0;
  dstemr_("V", "I", &n, part.Diagonal.data(), part.OffDiagonal.data(), &unused, &unused, &low,
          &high, &found, part.Values.data(), vectors, &n, &count, part.Support.data(), &tryRelative,
          &workSize, &lwork, &iworkSize, &liwork, &info, 1, 1);
  if (info != 0) return false;
  lwork = static_cast<int>(workSize) + 1;
  liwork = std::max(iworkSize, 1);
  part.Work.resize(static_cast<std::size_t>(lwork));
  part.IntegerWork.resize(static_cast<std::size_t>(liwork));
  tryRelative = 1;
  dstemr_("V", "I", &n, part.Diagonal.data(), part.OffDiagonal.data(), &unused, &unused, &low,
          &high, &found, part.Values.data(), vectors, &n, &count, part.Support.data(), &tryRelative,
          part.Work.data(), &lwork, part.IntegerWork.data(), &liwork, &info, 1, 1);
  if (info != 0 || found != count) return false;
  std::copy(part.Values.begin(), part.Values.begin() + count, selected);
  lwork = -1;
  dormtr_("L", "L", "N", &n, &count, a.data(), &n, tau_.data(), vectors, &n, &workSize, &lwork,
          &info, 1, 1, 1);
  if (info != 0) return false;
  lwork = static_cast<int>(workSize) + 1;
  part.Work.resize(std::max(part.Work.size(), static_cast<std::size_t>(lwork)));
  const std::lock_guard hold(LevelThreeLock());
  dormtr_("L", "L", "N", &n, &count, a.data(), &n, tau_.data(), vectors, &n, part.Work.data(),
          &lwork, &info, 1, 1, 1);
  return info == 0;
}

bool TSymmetricEigen::VectorsOfRange(const Eigen::MatrixXd& a, Eigen::Index first,
                                     Eigen::Index count, Eigen::MatrixXd& vectors,
                                     Eigen::VectorXd& selected, int threads) {
  const Eigen::Index n = a.rows();
  if (first < 0 || count < 0 || first + count > n || diagonal_.size() != n) return false;
  vectors.resize(n, count);
  selected.resize(count);
  if (count == 0) return true;
  // A part of fewer vectors costs more in its own root representation than it saves.
  constexpr Eigen::Index kLeastPart = 48;
  const int parts = static_cast<int>(std::clamp<Eigen::Index>(count / kLeastPart, 1, threads));
  if (parts_.size() < static_cast<std::size_t>(parts))
    parts_.resize(static_cast<std::size_t>(parts));
  std::vector<char> done(static_cast<std::size_t>(parts), 0);
  InParts(parts, count, [&](Eigen::Index begin, Eigen::Index end, Eigen::Index part) {
    done[static_cast<std::size_t>(part)] = VectorsOfPart(
        a, static_cast<int>(first + begin), static_cast<int>(end - begin),
        vectors.col(begin).data(), selected.data() + begin, parts_[static_cast<std::size_t>(part)]);
  });
  return std::all_of(done.begin(), done.end(), [](char ok) { return ok != 0; });
}

void TimesOwnTranspose(const Eigen::MatrixXd& b, Eigen::MatrixXd& c) {
  const int n = static_cast<int>(b.rows()), k = static_cast<int>(b.cols());
  c.resize(n, n);
  if (k == 0) c.setZero();
  if (n == 0 || k == 0) return;
  const double one = 1, zero = 0;
  {
    const std::lock_guard hold(LevelThreeLock());
    dsyrk_("L", "N", &n, &k, &one, b.data(), &n, &zero, c.data(), &n, 1, 1);
  }
  c.triangularView<Eigen::StrictlyUpper>() = c.transpose();
}

}  // namespace tolvane

namespace tolvane {

void AddTimesOwnTransposeUpper(const Eigen::MatrixXd& b, Eigen::MatrixXd& c) {
  const int n = static_cast<int>(b.rows()), k = static_cast<int>(b.cols());
  if (n == 0 || k == 0) return;
  const double one = 1;
  const std::lock_guard hold(LevelThreeLock());
  dsyrk_("U", "N", &n, &k, &one, b.data(), &n, &one, c.data(), &n, 1, 1);
}

}  // namespace tolvane

namespace tolvane {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// One tile of c (rows i .. i + 8 or i + 4, columns j .. j + Columns - 1): the sum over l of
// a's column l times b's row l, accumulated in registers.
template <int Columns, int Rows>
[[gnu::target("avx2,fma")]] void ProductTile(const double* a, Eigen::Index lda, const double* b,
                                             Eigen::Index ldb, double* c, Eigen::Index ldc,
                                             Eigen::Index k) {
  static_assert(Rows == 4 || Rows == 8);
  __m256d low[static_cast<std::size_t>(Columns)], high[static_cast<std::size_t>(Columns)];
  for (int jj = 0; jj < Columns; ++jj) low[jj] = high[jj] = _mm256_setzero_pd();
  for (Eigen::Index l = 0; l < k; ++l) {
    const __m256d a0 = _mm256_loadu_pd(a + l * lda);
    __m256d a1 = _mm256_setzero_pd();
    if constexpr (Rows == 8) a1 = _mm256_loadu_pd(a + l * lda + 4);
    for (int jj = 0; jj < Columns; ++jj) {
      const __m256d x = _mm256_broadcast_sd(b + l + jj * ldb);
      low[jj] = _mm256_fmadd_pd(a0, x, low[jj]);
      if constexpr (Rows == 8) high[jj] = _mm256_fmadd_pd(a1, x, high[jj]);
    }
  }
  for (int jj = 0; jj < Columns; ++jj) {
    _mm256_storeu_pd(c + jj * ldc, low[jj]);
    if constexpr (Rows == 8) _mm256_storeu_pd(c + jj * ldc + 4, high[jj]);
  }
}

template <int Columns>
[[gnu::target("avx2,fma")]] void ProductColumns(const TConstMatrixBlock& a,
                                                const TConstMatrixBlock& b, TMatrixBlock& c,
                                                Eigen::Index j) {
  const Eigen::Index p = c.rows(), k = a.cols();
  const Eigen::Index lda = a.outerStride(), ldb = b.outerStride(), ldc = c.outerStride();
  const double* bj = b.data() + j * ldb;
  double* cj = c.data() + j * ldc;
  Eigen::Index i = 0;
  for (; i + 8 <= p; i += 8) ProductTile<Columns, 8>(a.data() + i, lda, bj, ldb, cj + i, ldc, k);
  if (i + 4 <= p) {
    ProductTile<Columns, 4>(a.data() + i, lda, bj, ldb, cj + i, ldc, k);
    i += 4;
  }
  for (; i < p; ++i) {
    for (int jj = 0; jj < Columns; ++jj) {
      double sum = 0;
      for (Eigen::Index l = 0; l < k; ++l) sum += a.data()[i + l * lda] * bj[l + jj * ldb];
      cj[i + jj * ldc] = sum;
    }
  }
}

[[gnu::target("avx2,fma")]] void ProductByAvx2(const TConstMatrixBlock& a,
                                               const TConstMatrixBlock& b, TMatrixBlock& c) {
  const Eigen::Index q = c.cols();
  Eigen::Index j = 0;
  for (; j + 4 <= q; j += 4) ProductColumns<4>(a, b, c, j);
  switch (q - j) {
    case 3:
      ProductColumns<3>(a, b, c, j);
      break;
    case 2:
      ProductColumns<2>(a, b, c, j);
      break;
    case 1:
      ProductColumns<1>(a, b, c, j);
      break;
    default:
      break;
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}
#endif

}  // namespace

void SmallProduct(const TConstMatrixBlock& a, const TConstMatrixBlock& b, TMatrixBlock c) {
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) {
    ProductByAvx2(a, b, c);
    return;
  }
#endif
  c.noalias() = a * b;
}

}  // namespace tolvane
