// The dense kernels of the doubly nonnegative bound, by LAPACK and BLAS: eigenvalues and
// eigenvectors of a symmetric matrix by divide and conquer (dsyevd), or only those of a chosen
// range after one reduction to tridiagonal form (dsytrd, then the relatively robust
// representations of dstemr for the range, shared among threads of our own).
//
// The BLAS is called on one thread each: OpenBLAS's threaded builds keep their idle threads
// spinning between calls (the OpenMP build at its barriers, the pthread build yielding), which
// took the cores from the bound's own threads and, on a loaded machine, made a step many times
// slower; the threads here are ours and end with each call. The serial build is not safe for
// callers on several threads at once in its level-3 routines, so every call that reaches them
// (dsyrk, and dsytrd, dormtr and dsyevd, which are built on them) is taken one at a
// time behind one lock; dsterf and dstemr run side by side.
#pragma once

#include <Eigen/Dense>
#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace tolvane {

// Runs f(begin, end, part) over 0 .. count split into up to threads contiguous parts, part 0
// on the calling thread, and rethrows what escaped any part once all have ended.
template <typename F>
void InParts(int threads, Eigen::Index count, const F& f) {
  using Eigen::Index;
  const Index parts = std::clamp<Index>(threads, 1, std::max<Index>(count, 1));
  if (parts == 1) {
    f(Index{0}, count, Index{0});
    return;
  }
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(parts));
  {
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<std::size_t>(parts - 1));
    for (Index part = 1; part < parts; ++part) {
      workers.emplace_back([&, part] {
        try {
          f(count * part / parts, count * (part + 1) / parts, part);
        } catch (...) {
          errors[static_cast<std::size_t>(part)] = std::current_exception();
        }
      });
    }
    try {
      f(Index{0}, count / parts, Index{0});
    } catch (...) {
      errors[0] = std::current_exception();
    }
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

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

  // The partial decomposition, in two calls. Reduce reduces the symmetric matrix a to
  // tridiagonal form (its lower triangle and diagonal are read and overwritten by the
  // reflectors; its strictly upper triangle is left as it was) and sets values to all its
  // eigenvalues, ascending. VectorsOfRange then gives the eigenvectors of the eigenvalues
  // first .. first + count - 1 of that ascending order (a as Reduce left it), one per column
  // of vectors, and their eigenvalues in selected, the range shared among up to threads
  // threads. False as above.
  bool Reduce(Eigen::MatrixXd& a, Eigen::VectorXd& values);
  bool VectorsOfRange(const Eigen::MatrixXd& a, Eigen::Index first, Eigen::Index count,
                      Eigen::MatrixXd& vectors, Eigen::VectorXd& selected, int threads = 1);

 private:
  bool Divide(char job, Eigen::MatrixXd& a, Eigen::VectorXd& values);
  double* Work(int size);
  int* IntegerWork(int size);

  // One part's scratch of VectorsOfRange: dstemr overwrites the tridiagonal form it is given.
  struct TRangePart {
    std::vector<double> Work, Diagonal, OffDiagonal, Values;
    std::vector<int> IntegerWork, Support;
  };
  bool VectorsOfPart(const Eigen::MatrixXd& a, int first, int count, double* vectors,
                     double* selected, TRangePart& part) const;

  std::vector<double> work_;
  std::vector<int> iwork_;
  // The tridiagonal form of the last Reduce: diagonal, off-diagonal and reflectors' factors.
  Eigen::VectorXd diagonal_, offDiagonal_, tau_, scratchOffDiagonal_;
  std::vector<TRangePart> parts_;
};

// b b^T by BLAS's symmetric rank-k update (half the work of a general product), into c.
void TimesOwnTranspose(const Eigen::MatrixXd& b, Eigen::MatrixXd& c);

// c += b b^T on the upper triangle of c only (its lower triangle is left as it was).
void AddTimesOwnTransposeUpper(const Eigen::MatrixXd& b, Eigen::MatrixXd& c);

// A column-major block of a matrix: its columns lie Stride apart.
using TConstMatrixBlock = Eigen::Ref<const Eigen::MatrixXd, 0, Eigen::OuterStride<>>;
using TMatrixBlock = Eigen::Ref<Eigen::MatrixXd, 0, Eigen::OuterStride<>>;

// c = a b for small products (the relaxation's face's), on any number of threads at once: by AVX2
// and FMA where the processor has them (register tiles of 8 x 4), by Eigen elsewhere. No BLAS, so
// no lock.
void SmallProduct(const TConstMatrixBlock& a, const TConstMatrixBlock& b, TMatrixBlock c);

}  // namespace tolvane
