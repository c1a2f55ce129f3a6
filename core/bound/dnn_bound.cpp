#include "bound/dnn_bound.h"

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "bound/lifted_polyhedron.h"
#include "bound/projected_problem.h"
#include "bound/rising_bound.h"
#include "bound/symmetric_eigen.h"
#include "bound/symmetry_blocks.h"

namespace tolvane {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// ADMM's penalty per free element (the objective scaled to entries of at most 1; measured on
// nug20 and tai20a, where m / 5 to m / 3 rise fastest) and its dual step length (the golden
// ratio, the largest step the method is proven to converge with).
constexpr double kPenaltyPerElement = 0.25;
constexpr double kDualStep = 1.618;

// The per-entry work on the lifted matrices (order m^2 + 1) is shared among the step's threads
// in chunks of columns dealt round in turn, which keeps a triangle's columns even among them.
// Each entry is computed by the same operations whichever thread takes it, so the step's
// results do not depend on the thread count; sums are formed per column and added in column
// order for the same reason. Below kSharedEntries entries one thread does it all (a thread's
// start costs more than it saves there).
constexpr Index kColumnChunk = 32;
constexpr double kSharedEntries = 1 << 18;

template <typename F>
void OverColumns(int threads, Index columns, Index rows, const F& f) {
  const double entries = static_cast<double>(columns) * static_cast<double>(rows);
  const int parts = entries < kSharedEntries ? 1 : std::max(threads, 1);
  InParts(parts, parts, [&](Index, Index, Index part) {
    for (Index begin = part * kColumnChunk; begin < columns; begin += parts * kColumnChunk) {
      f(begin, std::min(begin + kColumnChunk, columns));
    }
  });
}

// out = in^T.
void TransposeInto(const MatrixXd& in, MatrixXd& out, int threads) {
  out.resize(in.cols(), in.rows());
  OverColumns(threads, out.cols(), out.rows(), [&](Index begin, Index end) {
    out.middleCols(begin, end - begin) = in.middleRows(begin, end - begin).transpose();
  });
}

// The strictly lower triangle of square g from its upper one.
void MirrorUpper(MatrixXd& g, int threads) {
  const Index order = g.rows();
  OverColumns(threads, order, order, [&](Index begin, Index end) {
    for (Index j = begin; j < end; ++j) {
      for (Index i = j + 1; i < order; ++i) g(i, j) = g(j, i);
    }
  });
}

// sqrt of the sum of squares of g's entries, the columns' sums added in column order.
double FrobeniusNorm(const MatrixXd& g, int threads) {
  std::vector<double> columns(static_cast<std::size_t>(g.cols()));
  OverColumns(threads, g.cols(), g.rows(), [&](Index begin, Index end) {
    for (Index j = begin; j < end; ++j)
      columns[static_cast<std::size_t>(j)] = g.col(j).squaredNorm();
  });
  double sum = 0;
  for (const double x : columns) sum += x;
  return std::sqrt(sum);
}

// For every column j of h (length left.rows()^2, read as a square matrix H in column-major
// order), writes vec(left^T H right) into column j of out: the product (right (x) left)^T h
// without forming the Kronecker product, O(rows * cols * columns) instead of its square. One
// small product per column keeps each in cache (one wide product of all columns was slower).
// The columns are shared among up to halves.size() threads, halves being their scratch; below
// a millisecond's work one thread does it all. leftT is left^T, kept beside it. The products
// are SmallProduct's, which any number of threads make at once (BLAS's are taken one at a
// time, bound/symmetric_eigen.h), and the same way on any of them.
void KroneckerSandwich(const Eigen::Ref<const MatrixXd>& h, const MatrixXd& left,
                       const MatrixXd& leftT, const MatrixXd& right, std::vector<MatrixXd>& halves,
                       Eigen::Ref<MatrixXd> out) {
  const Index p = left.rows(), q = left.cols();
  constexpr double kThreadedWork = 4e6;  // multiplications
  const double work =
      static_cast<double>(h.cols()) * static_cast<double>(p * q) * static_cast<double>(p + q);
  const int threads = work < kThreadedWork ? 1 : static_cast<int>(halves.size());
  InParts(threads, h.cols(), [&](Index begin, Index end, Index part) {
    MatrixXd& half = halves[static_cast<std::size_t>(part)];
    half.resize(p, q);
    for (Index j = begin; j < end; ++j) {
      const Eigen::Map<const MatrixXd> square(h.col(j).data(), p, p);
      SmallProduct(square, right, half);
      SmallProduct(leftT, half, Eigen::Map<MatrixXd>(out.col(j).data(), q, q));
    }
  });
}

// out = left middle right through half, middle right first where rightFirst (else left
// middle): the callers choose the order whose half is the smaller.
void ProductOfThree(const TConstMatrixBlock& left, const TConstMatrixBlock& middle,
                    const TConstMatrixBlock& right, bool rightFirst, MatrixXd& half,
                    const TMatrixBlock& out) {
  if (rightFirst) {
    half.resize(middle.rows(), right.cols());
    SmallProduct(middle, right, half);
    SmallProduct(left, half, out);
  } else {
    half.resize(left.rows(), middle.cols());
    SmallProduct(left, middle, half);
    SmallProduct(half, right, out);
  }
}

// The face of the lifted placements: Y = F R F^T with F = [s 0; s e/m K], s = 1/sqrt(2) and
// K = V_E (x) V_P for V_E, V_P orthonormal bases of the vectors of length m orthogonal to e
// (the elements' and the positions' side; the same V unless the group-symmetric reduction
// adapts them). F has orthonormal columns, so F^T (.) F and F (.) F^T are the projections
// between the spaces. Keeps its scratch: each matrix here is megabytes, made hundreds of times.
class TLiftedFace {
 public:
  TLiftedFace(int m, int threads)
      : m_(m),
        v_(BasisOrthogonalToOnes(m)),
        vt_(v_.transpose()),
        halves_(static_cast<std::size_t>(std::max(threads, 1))) {}
  // With the elements' and positions' bases V Q_E and V Q_P of the group-symmetric reduction:
  // the face's matrices that the groups fix are block diagonal in them, so a step forms only
  // the blocks of w (Restrict with blocksOnly) and reads only those of r (Extend).
  TLiftedFace(int m, int threads, const TSymmetryBlocks& elements, const TSymmetryBlocks& positions)
      : TLiftedFace(m, threads) {
    const MatrixXd v = v_;
    adapted_ = true;
    v_ = v * positions.Basis;
    vt_ = v_.transpose();
    elements_ = v * elements.Basis;
    elementsT_ = elements_.transpose();
    blocks_.resize(halves_.size());
    const auto spans = [](const TSymmetryBlocks& blocks) {
      std::vector<TSpan> spanOf;
      for (int b = 0; b < blocks.Count(); ++b) {
        const Index start = blocks.Starts[static_cast<std::size_t>(b)];
        const Index end = blocks.Starts[static_cast<std::size_t>(b) + 1];
        for (Index k = start; k < end; ++k) spanOf.push_back({start, end - start});
      }
      return spanOf;
    };
    elementSpan_ = spans(elements);
    positionSpan_ = spans(positions);
  }

  // w = F^T y F for symmetric y of order m^2 + 1, symmetrized against rounding; with
  // blocksOnly (an adapted face and y fixed by the groups) only w's blocks are formed, the rest
  // of w left unspecified.
  void Restrict(const MatrixXd& y, MatrixXd& w, bool blocksOnly = false) {
    const Index n2 = Index(m_) * m_, q2 = Index(m_ - 1) * (m_ - 1);
    const auto h = y.bottomRightCorner(n2, n2);
    rowSums_.resize(n2);
    OverColumns(Threads(), n2, n2, [&](Index begin, Index end) {
      rowSums_.segment(begin, end - begin) = h.middleRows(begin, end - begin).rowwise().sum();
    });
    column_ = y.col(0).tail(n2) + rowSums_ / m_;
    if (w.rows() != q2 + 1) w.setZero(q2 + 1, q2 + 1);
    w(0, 0) = kHalf * (y(0, 0) + 2 * y.col(0).tail(n2).sum() / m_ + rowSums_.sum() / (m_ * m_));
    KroneckerSandwich(column_, v_, vt_, Elements(), halves_, w.col(0).tail(q2));
    w.col(0).tail(q2) *= std::sqrt(kHalf);
    w.row(0).tail(q2) = w.col(0).tail(q2).transpose();
    narrow_.resize(q2, n2);
    KroneckerSandwich(h, v_, vt_, Elements(), halves_, narrow_);
    TransposeInto(narrow_, turned_, Threads());
    if (blocksOnly && adapted_) {
      // The blocks are symmetrized as they are gathered (TBlockProjection).
      RestrictBlocks(w);
      return;
    }
    KroneckerSandwich(turned_, v_, vt_, Elements(), halves_, w.bottomRightCorner(q2, q2));
    OverColumns(Threads(), q2, q2, [&](Index begin, Index end) {
      for (Index j = 1 + begin; j <= end; ++j) {
        for (Index i = j + 1; i <= q2; ++i) w(i, j) = w(j, i) = (w(i, j) + w(j, i)) / 2;
      }
    });
  }

  // y = F r F^T for symmetric r of order (m - 1)^2 + 1, block diagonal on an adapted face.
  void Extend(const MatrixXd& r, MatrixXd& y) {
    const Index n2 = Index(m_) * m_, q2 = Index(m_ - 1) * (m_ - 1);
    const double rho = kHalf * r(0, 0);
    column_.resize(n2);
    KroneckerSandwich(r.col(0).tail(q2), vt_, v_, ElementsT(), halves_, column_);
    column_ *= std::sqrt(kHalf);
    narrow_.resize(n2, q2);
    if (adapted_) {
      ExtendBlocks(r);
    } else {
      KroneckerSandwich(r.bottomRightCorner(q2, q2), vt_, v_, ElementsT(), halves_, narrow_);
    }
    TransposeInto(narrow_, turned_, Threads());
    y.resize(n2 + 1, n2 + 1);
    KroneckerSandwich(turned_, vt_, v_, ElementsT(), halves_, y.bottomRightCorner(n2, n2));
    shift_ = column_ / m_ + VectorXd::Constant(n2, rho / (2.0 * m_ * m_));
    OverColumns(Threads(), n2, n2, [&](Index begin, Index end) {
      for (Index j = begin; j < end; ++j) {
        auto column = y.col(1 + j).tail(n2);
        column += shift_;
        column.array() += shift_[j];
      }
    });
    y(0, 0) = rho;
    y.col(0).tail(n2) = column_ + VectorXd::Constant(n2, rho / m_);
    y.row(0).tail(n2) = y.col(0).tail(n2).transpose();
  }

 private:
  // The columns start .. start + size - 1 of a basis: one block.
  struct TSpan {
    Index Start = 0, Size = 0;
  };

  // The second product of Restrict for the blocks only: column j of turned_ (a square T) gives
  // Vp[:, b]^T T Ve[:, a] for the blocks a of the elements' column j / q and b of the
  // positions' column j % q, the smaller side first.
  void RestrictBlocks(MatrixXd& w) {
    const Index q = m_ - 1;
    InParts(static_cast<int>(halves_.size()), q * q, [&](Index begin, Index end, Index part) {
      MatrixXd& half = halves_[static_cast<std::size_t>(part)];
      MatrixXd& block = blocks_[static_cast<std::size_t>(part)];
      for (Index j = begin; j < end; ++j) {
        const TSpan a = elementSpan_[static_cast<std::size_t>(j / q)];
        const TSpan b = positionSpan_[static_cast<std::size_t>(j % q)];
        const Eigen::Map<const MatrixXd> square(turned_.col(j).data(), m_, m_);
        const auto leftT = vt_.middleRows(b.Start, b.Size);
        const auto right = elements_.middleCols(a.Start, a.Size);
        block.resize(b.Size, a.Size);
        ProductOfThree(leftT, square, right, a.Size <= b.Size, half, block);
        for (Index e = 0; e < a.Size; ++e) {
          w.col(1 + j).segment(1 + b.Start + (a.Start + e) * q, b.Size) = block.col(e);
        }
      }
    });
  }

  // The first product of Extend reading r's blocks only: column j of r's face part (a square
  // H, nonzero only on its block) gives Vp[:, b] H[b, a] Ve[:, a]^T.
  void ExtendBlocks(const MatrixXd& r) {
    const Index q = m_ - 1;
    InParts(static_cast<int>(halves_.size()), q * q, [&](Index begin, Index end, Index part) {
      MatrixXd& half = halves_[static_cast<std::size_t>(part)];
      for (Index j = begin; j < end; ++j) {
        const TSpan a = elementSpan_[static_cast<std::size_t>(j / q)];
        const TSpan b = positionSpan_[static_cast<std::size_t>(j % q)];
        const Eigen::Map<const MatrixXd> square(r.col(1 + j).data() + 1, q, q);
        const auto block = square.block(b.Start, a.Start, b.Size, a.Size);
        const auto leftT = v_.middleCols(b.Start, b.Size);
        const auto right = elementsT_.middleRows(a.Start, a.Size);
        Eigen::Map<MatrixXd> out(narrow_.col(j).data(), m_, m_);
        ProductOfThree(leftT, block, right, a.Size > b.Size, half, out);
      }
    });
  }

  int Threads() const { return static_cast<int>(halves_.size()); }
  const MatrixXd& Elements() const { return adapted_ ? elements_ : v_; }
  const MatrixXd& ElementsT() const { return adapted_ ? elementsT_ : vt_; }

  static constexpr double kHalf = 0.5;
  int m_;
  bool adapted_ = false;
  MatrixXd v_, vt_;  // the positions' side, and the elements' unless adapted_
  MatrixXd elements_, elementsT_;
  std::vector<TSpan> elementSpan_, positionSpan_;  // each basis column's block
  VectorXd rowSums_, column_, shift_;
  std::vector<MatrixXd> halves_, blocks_;
  MatrixXd narrow_, turned_;
};

// The shift s of the projection of ascending values onto {x >= 0, sum x = total}: the
// projection is max(values - s, 0).
double SimplexShift(const VectorXd& ascending, double total) {
  double sum = 0, shift = 0;
  for (Index k = 0; k < ascending.size(); ++k) {
    const double value = ascending[ascending.size() - 1 - k];
    sum += value;
    const double candidate = (sum - total) / static_cast<double>(k + 1);
    if (value - candidate > 0) shift = candidate;
  }
  return shift;
}

// The nearest point r to symmetric w among the semidefinite matrices of the given trace: w's
// eigenvectors, its eigenvalues projected onto the simplex. Only one side of the simplex's
// shift s needs eigenvectors: r = sum over the eigenvalues above s of (lambda - s) v v^T, or
// r = w - s I + sum over the others of (s - lambda) v v^T. Partially, the vectors of the
// smaller side after one tridiagonal reduction; fully, all of them by divide and conquer.
class TFaceProjection {
 public:
  TFaceProjection(TDnnProjection way, int threads) : way_(way), threads_(threads) {}

  // w is overwritten; false when LAPACK fails.
  bool Project(MatrixXd& w, double trace, MatrixXd& r) {
    if (way_ == TDnnProjection::Full) return ProjectFully(w, trace, r);
    const Index order = w.rows();
    diagonal_ = w.diagonal();  // the reduction keeps w's strictly upper triangle only
    if (!eigen_.Reduce(w, values_)) return false;
    const double shift = SimplexShift(values_, trace);
    Index above = 0;
    while (above < order && values_[order - 1 - above] > shift) ++above;
    const Index below = order - above;
    if (above <= below) {
      if (!eigen_.VectorsOfRange(w, below, above, vectors_, selected_, threads_)) return false;
      scaled_.noalias() =
          vectors_ * (selected_.array() - shift).max(0.0).sqrt().matrix().asDiagonal();
      TimesOwnTranspose(scaled_, r);
      return true;
    }
    if (!eigen_.VectorsOfRange(w, 0, below, vectors_, selected_, threads_)) return false;
    r.resize(order, order);
    r.triangularView<Eigen::StrictlyUpper>() = w;
    r.diagonal() = diagonal_.array() - shift;
    scaled_.noalias() =
        vectors_ * (shift - selected_.array()).max(0.0).sqrt().matrix().asDiagonal();
    AddTimesOwnTransposeUpper(scaled_, r);
    MirrorUpper(r, threads_);
    return true;
  }

 private:
  bool ProjectFully(MatrixXd& w, double trace, MatrixXd& r) {
    if (!eigen_.Vectors(w, values_)) return false;
    const double shift = SimplexShift(values_, trace);
    Index above = 0;
    while (above < w.rows() && values_[w.rows() - 1 - above] > shift) ++above;
    scaled_.noalias() =
        w.rightCols(above) * (values_.tail(above).array() - shift).sqrt().matrix().asDiagonal();
    TimesOwnTranspose(scaled_, r);
    return true;
  }

  TDnnProjection way_;
  int threads_;
  TSymmetricEigen eigen_;
  VectorXd diagonal_, values_, selected_;
  MatrixXd vectors_, scaled_;
};

// The projection of TFaceProjection for a w that is block diagonal up to rounding (the
// group-symmetric reduction): each block decomposed on its own, one simplex shift for all of
// their eigenvalues together; the blocks are shared among the threads, largest first. What lies
// outside the blocks is left out of r.
class TBlockProjection {
 public:
  TBlockProjection(const std::vector<std::vector<Index>>& blocks, Index order, int threads)
      : blockOf_(static_cast<std::size_t>(order), -1), threads_(threads) {
    for (const std::vector<Index>& at : blocks) {
      for (const Index i : at)
        blockOf_[static_cast<std::size_t>(i)] = static_cast<int>(blocks_.size());
      blocks_.emplace_back().At = at;
    }
    std::stable_sort(blocks_.begin(), blocks_.end(),
                     [](const TBlock& x, const TBlock& y) { return x.At.size() > y.At.size(); });
  }

  bool Project(const MatrixXd& w, double trace, MatrixXd& r) {
    if (!EachBlock([&](TBlock& block) {
          Gather(w, block);
          block.Diagonal = block.W.diagonal();
          return block.Eigen.Reduce(block.W, block.Values);
        })) {
      return false;
    }
    all_.resize(w.rows());
    Index filled = 0;
    for (const TBlock& block : blocks_) {
      all_.segment(filled, block.Values.size()) = block.Values;
      filled += block.Values.size();
    }
    std::sort(all_.begin(), all_.end());
    const double shift = SimplexShift(all_, trace);
    r.resize(w.rows(), w.cols());
    OverColumns(threads_, r.cols(), r.rows(),
                [&](Index begin, Index end) { r.middleCols(begin, end - begin).setZero(); });
    return EachBlock([&](TBlock& block) {
      const Index order = block.W.rows();
      Index above = 0;
      while (above < order && block.Values[order - 1 - above] > shift) ++above;
      const Index below = order - above;
      if (above <= below) {
        if (!block.Eigen.VectorsOfRange(block.W, below, above, block.Vectors, block.Selected)) {
          return false;
        }
        block.Scaled.noalias() =
            block.Vectors * (block.Selected.array() - shift).max(0.0).sqrt().matrix().asDiagonal();
        TimesOwnTranspose(block.Scaled, block.R);
      } else {
        if (!block.Eigen.VectorsOfRange(block.W, 0, below, block.Vectors, block.Selected)) {
          return false;
        }
        block.R.resize(order, order);
        block.R.triangularView<Eigen::StrictlyUpper>() = block.W;
        block.R.diagonal() = block.Diagonal.array() - shift;
        block.Scaled.noalias() =
            block.Vectors * (shift - block.Selected.array()).max(0.0).sqrt().matrix().asDiagonal();
        AddTimesOwnTransposeUpper(block.Scaled, block.R);
        block.R.triangularView<Eigen::StrictlyLower>() = block.R.transpose();
      }
      for (Index k = 0; k < order; ++k) {
        for (Index i = 0; i < order; ++i) r(block.At[Idx(i)], block.At[Idx(k)]) = block.R(i, k);
      }
      return true;
    });
  }

  // An upper bound on the largest eigenvalue of symmetric w: the blocks' largest plus the
  // Frobenius norm of what lies outside them (Weyl); false when LAPACK fails.
  bool LargestAtMost(const MatrixXd& w, long double& largest) {
    if (!EachBlock([&](TBlock& block) {
          Gather(w, block);
          return block.Eigen.Values(block.W, block.Values);
        })) {
      return false;
    }
    std::vector<long double> columns(Idx(w.cols()));
    OverColumns(threads_, w.cols(), w.rows(), [&](Index begin, Index end) {
      for (Index k = begin; k < end; ++k) {
        long double sum = 0;
        for (Index i = 0; i < w.rows(); ++i) {
          if (blockOf_[Idx(i)] != blockOf_[Idx(k)])
            sum += static_cast<long double>(w(i, k)) * w(i, k);
        }
        columns[Idx(k)] = sum;
      }
    });
    long double outside = 0;
    for (const long double sum : columns) outside += sum;
    largest = -std::numeric_limits<long double>::infinity();
    for (const TBlock& block : blocks_) {
      largest = std::max<long double>(largest, block.Values.maxCoeff());
    }
    largest += std::sqrt(outside);
    return true;
  }

 private:
  struct TBlock {
    std::vector<Index> At;  // its coordinates in w
    MatrixXd W, R, Vectors, Scaled;
    VectorXd Diagonal, Values, Selected;
    TSymmetricEigen Eigen;
  };

  static std::size_t Idx(Index i) { return static_cast<std::size_t>(i); }

  // The block of w, symmetrized against rounding (w's two triangles may differ in their last
  // bits).
  static void Gather(const MatrixXd& w, TBlock& block) {
    const Index order = static_cast<Index>(block.At.size());
    block.W.resize(order, order);
    for (Index k = 0; k < order; ++k) {
      const Index column = block.At[Idx(k)];
      for (Index i = 0; i < order; ++i) {
        const Index row = block.At[Idx(i)];
        block.W(i, k) = (w(row, column) + w(column, row)) / 2;
      }
    }
  }

  // f(block) for every block, the threads taking the next block as each ends its last; false
  // when any f was.
  template <typename F>
  bool EachBlock(const F& f) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    InParts(threads_, threads_, [&](Index, Index, Index) {
      for (std::size_t b = next++; b < blocks_.size(); b = next++) {
        if (!f(blocks_[b])) ok = false;
      }
    });
    return ok;
  }

  std::vector<TBlock> blocks_;
  std::vector<int> blockOf_;
  int threads_;
  VectorXd all_;
};

// The blocks of the face's coordinates (the leading one, then 1 + p + e (m - 1) for the
// adapted bases' columns e of the elements and p of the positions) under the two groups: one
// per pair of an elements' and a positions' block, the leading coordinate with the pair of
// trivial ones (alone when either group is transitive).
std::vector<std::vector<Index>> FaceBlocks(const TSymmetryBlocks& elements,
                                           const TSymmetryBlocks& positions, int m) {
  const Index q = m - 1;
  std::vector<std::vector<Index>> blocks;
  if (elements.Trivial < 0 || positions.Trivial < 0) blocks.push_back({0});
  for (int a = 0; a < elements.Count(); ++a) {
    for (int b = 0; b < positions.Count(); ++b) {
      std::vector<Index>& at = blocks.emplace_back();
      if (a == elements.Trivial && b == positions.Trivial) at.push_back(0);
      for (Index e = elements.Starts[static_cast<std::size_t>(a)];
           e < elements.Starts[static_cast<std::size_t>(a) + 1]; ++e) {
        for (Index p = positions.Starts[static_cast<std::size_t>(b)];
             p < positions.Starts[static_cast<std::size_t>(b) + 1]; ++p) {
          at.push_back(1 + p + e * q);
        }
      }
    }
  }
  return blocks;
}

// The reduction pays where the blocks' decompositions, each a cubic in its order, cost well
// under the whole one's (bench/lower_bound_bench's steps with and without it).
bool ReductionPays(const std::vector<std::vector<Index>>& blocks, Index order) {
  double cubes = 0;
  for (const std::vector<Index>& at : blocks) cubes += std::pow(static_cast<double>(at.size()), 3);
  return cubes < 0.5 * std::pow(static_cast<double>(order), 3);
}

// The lifted problem and the polyhedron P of the relaxation.
class TLiftedProblem {
 public:
  explicit TLiftedProblem(const TReducedProblem& problem) : m_(problem.Size) {
    const Index n2 = Index(m_) * m_;
    l_ = MatrixXd::Zero(n2 + 1, n2 + 1);
    for (int r = 0; r < m_; ++r) {
      for (int c = 0; c < m_; ++c) {
        const Index u = Lifted(r, c);
        const double linear = static_cast<double>(problem.Linear[static_cast<std::size_t>(u - 1)]);
        l_(0, u) = l_(u, 0) = linear / 2;
        for (int s = 0; s < m_; ++s) {
          for (int d = 0; d < m_; ++d) l_(u, Lifted(s, d)) = problem.A(r, s) * problem.B(c, d);
        }
      }
    }
    scale_ = std::max(1.0, l_.cwiseAbs().maxCoeff());
    l_ /= scale_;
  }

  int Size() const { return m_; }
  // The lifted entry of element r on position c.
  Index Lifted(int r, int c) const { return 1 + Index(r) * m_ + c; }
  double Scale() const { return scale_; }

  // The barycentre of the lifted placements.
  MatrixXd Barycentre() const {
    MatrixXd y(l_.rows(), l_.cols());
    ForEachEntry([&](Index u, Index v, TLiftedEntry kind) {
      switch (kind) {
        case TLiftedEntry::Corner:
          y(u, v) = 1;
          break;
        case TLiftedEntry::Arrow:
          y(0, u) = y(u, 0) = y(u, u) = 1.0 / m_;
          break;
        case TLiftedEntry::Gangster:
          y(u, v) = y(v, u) = 0;
          break;
        case TLiftedEntry::Free:
          y(u, v) = y(v, u) = 1.0 / (double(m_) * (m_ - 1));
          break;
      }
    });
    return y;
  }

  // y = the nearest point of P to lifted - (L + z) / penalty (symmetric in effect: only the
  // upper triangle is read), column by column on threads threads.
  void StepPrimal(const MatrixXd& lifted, const MatrixXd& z, double penalty, MatrixXd& y,
                  int threads) const {
    y.resize(lifted.rows(), lifted.cols());
    OverColumns(threads, y.cols(), y.rows(), [&](Index begin, Index end) {
      for (Index v = begin; v < end; ++v) {
        y.col(v).head(v + 1) =
            lifted.col(v).head(v + 1) - (l_.col(v).head(v + 1) + z.col(v).head(v + 1)) / penalty;
        ProjectColumn(y.col(v).data(), v);
      }
    });
    MirrorUpper(y, threads);
  }

  // The least <L + z, Y> over Y in P (z symmetric in effect: its upper triangle is read), and
  // the sum of the magnitudes of the coefficients it weighs; the columns' sums are added in
  // column order.
  std::pair<long double, long double> LeastOverPolyhedron(const MatrixXd& z, int threads) const {
    const Index order = l_.rows();
    std::vector<std::pair<long double, long double>> columns(static_cast<std::size_t>(order));
    OverColumns(threads, order, order, [&](Index begin, Index end) {
      for (Index v = begin; v < end; ++v) {
        columns[static_cast<std::size_t>(v)] = LeastOfColumn(z, v);
      }
    });
    long double least = 0, magnitude = 0;
    for (const auto& [columnLeast, columnMagnitude] : columns) {
      least += columnLeast;
      magnitude += columnMagnitude;
    }
    return {least, magnitude};
  }

 private:
  // Column v (entries 0 .. v, from g's same entries) of the projection onto P: the corner is
  // 1; the arrow entry (v, v) with (0, v) their mean weighed as the diagonal's pair, clamped;
  // the entries of element s on position d with an earlier element r < s on the same position
  // and of s on earlier positions are gangster entries (0), the rest clamped to [0, 1].
  void ProjectColumn(double* g, Index v) const {
    if (v == 0) {
      g[0] = 1;
      return;
    }
    const Index s = (v - 1) / m_, d = (v - 1) % m_;
    g[0] = g[v] = std::clamp((2 * g[0] + g[v]) / 3, 0.0, 1.0);
    for (Index r = 0; r < s; ++r) {
      double* row = g + 1 + r * m_;
      for (Index c = 0; c < m_; ++c) row[c] = std::clamp(row[c], 0.0, 1.0);
      row[d] = 0;
    }
    std::fill(g + 1 + s * m_, g + 1 + s * m_ + d, 0.0);
  }

  // Column v's share of LeastOverPolyhedron: the corner, or the arrow entry and the free
  // entries above the diagonal, by the same entries ProjectColumn names.
  std::pair<long double, long double> LeastOfColumn(const MatrixXd& z, Index v) const {
    if (v == 0) {
      const double corner = l_(0, 0) + z(0, 0);
      return {corner, std::fabs(corner)};
    }
    long double least = 0, magnitude = 0;
    const auto add = [&](long double coefficient) {
      least += std::min(0.0L, coefficient);
      magnitude += std::fabs(coefficient);
    };
    const double first = l_(0, v) + z(0, v), diagonal = l_(v, v) + z(v, v);
    add(2.0L * first + diagonal);
    const Index s = (v - 1) / m_, d = (v - 1) % m_;
    for (Index r = 0; r < s; ++r) {
      for (Index c = 0; c < m_; ++c) {
        if (c == d) continue;
        const Index u = 1 + r * m_ + c;
        const double entry = l_(u, v) + z(u, v);
        add(2.0L * entry);
      }
    }
    return {least, magnitude};
  }

  // Calls f(u, v, kind) once for the corner, once per arrow entry (with v = u) and once per
  // pair u < v of the lifted placements' entries.
  template <typename F>
  void ForEachEntry(F&& f) const {
    f(0, 0, TLiftedEntry::Corner);
    for (int r = 0; r < m_; ++r) {
      for (int c = 0; c < m_; ++c) {
        const Index u = Lifted(r, c);
        f(u, u, TLiftedEntry::Arrow);
        for (int s = r; s < m_; ++s) {
          for (int d = s == r ? c + 1 : 0; d < m_; ++d) {
            f(u, Lifted(s, d), (r == s) != (c == d) ? TLiftedEntry::Gangster : TLiftedEntry::Free);
          }
        }
      }
    }
  }

  int m_;
  MatrixXd l_;
  double scale_ = 1;
};

// Below an order of a few hundred a thread's start and its waits cost more than it saves; past
// four threads a step grows no shorter (its reduction stays on one), while each of its joins
// waits for the slowest thread, so on cores shared with other work more threads stall it.
constexpr int kThreadedFreeElements = 16;
// Below this many free elements a step takes microseconds and the groups have hardly any
// blocks to offer.
constexpr int kSymmetricFreeElements = 5;
constexpr int kMaxStepThreads = 4;

// A step's seconds with m free elements on threads threads whose decompositions' orders have
// cubes summing to cubes: the face's products and the per-entry work (order m^5 and m^4, about
// half of it gaining from the threads on two) beside the decompositions (taken one at a time,
// bound/symmetric_eigen.h); fitted to bench/lower_bound_bench's steps with and without the
// reduction at m = 30, 40 and 50 (bench/results/dnn-steps-threads.txt).
double StepSeconds(int m, int threads, double cubes) {
  constexpr double kProducts = 8e-10, kDecompositions = 6e-11;
  const double order = static_cast<double>(m - 1) * (m - 1) + 1;
  const double shared = m < kThreadedFreeElements ? 1 : std::clamp(threads, 1, kMaxStepThreads);
  return kProducts * std::pow(order, 2.5) * (0.5 + 0.5 / shared) + kDecompositions * cubes;
}

// The group-symmetric reduction of the face where the groups of the free elements and
// positions split it into blocks small enough to pay; nothing where they do not.
struct TFaceReduction {
  TSymmetryBlocks Elements, Positions;
  std::vector<std::vector<Index>> Blocks;
};

std::optional<TFaceReduction> FindFaceReduction(const TQapWorkForm& form,
                                                const TReducedProblem& reduced) {
  const int m = reduced.Size;
  if (m < kSymmetricFreeElements) return std::nullopt;
  const TReducedSymmetries symmetries = FindReducedSymmetries(form, reduced);
  TFaceReduction reduction{
      FindSymmetryBlocks(symmetries.Elements, m), FindSymmetryBlocks(symmetries.Positions, m), {}};
  reduction.Blocks = FaceBlocks(reduction.Elements, reduction.Positions, m);
  if (reduction.Blocks.size() <= 1 ||
      !ReductionPays(reduction.Blocks, Index(m - 1) * (m - 1) + 1)) {
    return std::nullopt;
  }
  return reduction;
}

double DefaultPenalty(int m) { return std::max(1.0, kPenaltyPerElement * m); }

// Whether state can be the start of a run with m free elements whose fingerprint is given.
bool StartsRun(const TDnnState& state, std::uint64_t fingerprint, int m) {
  const std::size_t order = static_cast<std::size_t>(m) * static_cast<std::size_t>(m) + 1;
  const auto finite = [](const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
  };
  return state.Fingerprint == fingerprint && state.FreeElements == m &&
         state.Y.size() == order * order && state.Z.size() == order * order &&
         std::isfinite(state.Penalty) && state.Penalty > 0 && std::isfinite(state.Scale) &&
         state.Scale > 0 && finite(state.Y) && finite(state.Z);
}

}  // namespace

std::uint64_t DnnFingerprint(const TQapWorkForm& form, const std::vector<int>& pinned) {
  // FNV-1a over the size, the matrices and the pins, a 64-bit word at a time.
  std::uint64_t hash = 14695981039346656037ULL;
  const auto mix = [&hash](std::uint64_t word) {
    for (int byte = 0; byte < 8; ++byte) {
      hash ^= (word >> (8 * byte)) & 0xFFU;
      hash *= 1099511628211ULL;
    }
  };
  mix(static_cast<std::uint64_t>(form.Size));
  for (const std::int64_t a : form.A) mix(static_cast<std::uint64_t>(a));
  for (const std::int64_t b : form.B) mix(static_cast<std::uint64_t>(b));
  // No pins and every element free are the same problem.
  for (int i = 0; i < form.Size; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const int p = at < pinned.size() ? pinned[at] : -1;
    mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(p)));
  }
  return hash;
}

std::optional<TDnnState> ChildDnnState(const TDnnState& parent, const TQapWorkForm& form,
                                       const std::vector<int>& pinned, int element, int position) {
  const int n = form.Size;
  if (!pinned.empty() && static_cast<int>(pinned.size()) != n) return std::nullopt;
  if (element < 0 || element >= n || position < 0 || position >= n) return std::nullopt;
  std::vector<int> childPinned =
      pinned.empty() ? std::vector<int>(static_cast<std::size_t>(n), -1) : pinned;
  std::vector<bool> taken(static_cast<std::size_t>(n), false);
  for (const int p : childPinned) {
    if (p >= 0) taken[static_cast<std::size_t>(p)] = true;
  }
  if (childPinned[static_cast<std::size_t>(element)] >= 0 ||
      taken[static_cast<std::size_t>(position)]) {
    return std::nullopt;
  }
  // The pair's indices among the node's free elements and free positions, both ascending.
  int m = 0, row = 0, column = 0;
  for (int i = 0; i < n; ++i) {
    if (childPinned[static_cast<std::size_t>(i)] >= 0) continue;
    if (i < element) ++row;
    ++m;
  }
  for (int k = 0; k < position; ++k) {
    if (!taken[static_cast<std::size_t>(k)]) ++column;
  }
  const int child = m - 1;
  if (child < 2 || !StartsRun(parent, DnnFingerprint(form, pinned), m)) return std::nullopt;
  childPinned[static_cast<std::size_t>(element)] = position;

  const Index order = Index(m) * m + 1, childOrder = Index(child) * child + 1;
  const Eigen::Map<const MatrixXd> y(parent.Y.data(), order, order);
  const Eigen::Map<const MatrixXd> z(parent.Z.data(), order, order);
  // The parent's lifted index of each of the child's (the corner stays the corner).
  std::vector<Index> from(static_cast<std::size_t>(childOrder), 0);
  for (int r = 0; r < child; ++r) {
    for (int c = 0; c < child; ++c) {
      from[static_cast<std::size_t>(1 + Index(r) * child + c)] =
          1 + Index(r + (r >= row ? 1 : 0)) * m + (c + (c >= column ? 1 : 0));
    }
  }
  const Index pair = 1 + Index(row) * m + column;
  MatrixXd childY(childOrder, childOrder), childZ(childOrder, childOrder);
  for (Index v = 0; v < childOrder; ++v) {
    for (Index u = 0; u < childOrder; ++u) {
      const Index pu = from[static_cast<std::size_t>(u)], pv = from[static_cast<std::size_t>(v)];
      childY(u, v) = y(pu, pv);
      childZ(u, v) = z(pu, pv);
    }
  }
  // Where the pair is placed, its entry of Y equals the corner and its row the first row.
  childZ(0, 0) = z(0, 0) + 2 * z(0, pair) + z(pair, pair);
  for (Index u = 1; u < childOrder; ++u) {
    childZ(0, u) = childZ(u, 0) =
        z(0, from[static_cast<std::size_t>(u)]) + z(pair, from[static_cast<std::size_t>(u)]);
  }
  childY(0, 0) = 1;

  TDnnState state;
  state.Fingerprint = DnnFingerprint(form, childPinned);
  state.FreeElements = child;
  state.Y.assign(childY.data(), childY.data() + childY.size());
  state.Z.assign(childZ.data(), childZ.data() + childZ.size());
  state.Scale = parent.Scale;
  state.Penalty = DefaultPenalty(child);
  state.Steps = parent.Steps;
  return state;
}

double DnnStepSeconds(int m, int threads) {
  const double order = static_cast<double>(m - 1) * (m - 1) + 1;
  return StepSeconds(m, threads, std::pow(order, 3));
}

double DnnStepSeconds(const TQapWorkForm& form, const std::vector<int>& pinned, int threads) {
  if (!form.Symmetric) {
    const auto pins = std::count_if(pinned.begin(), pinned.end(), [](int p) { return p >= 0; });
    return DnnStepSeconds(std::max(1, form.Size - static_cast<int>(pins)), threads);
  }
  const TReducedProblem reduced = Reduce(form, pinned);
  const int m = reduced.Size;
  if (m <= 1) return 0;
  const double order = static_cast<double>(m - 1) * (m - 1) + 1;
  double cubes = std::pow(order, 3);
  if (m <= kMaxDnnFreeElements) {
    if (const auto reduction = FindFaceReduction(form, reduced)) {
      cubes = 0;
      for (const std::vector<Index>& at : reduction->Blocks) {
        cubes += std::pow(static_cast<double>(at.size()), 3);
      }
    }
  }
  return StepSeconds(m, threads, cubes);
}

TDnnBoundRun DoublyNonnegativeBound(const TQapWorkForm& form, const std::vector<int>& pinned,
                                    TRunControl& run, const TDnnOptions& options) {
  TDnnBoundRun result;
  if (!form.Symmetric) return result;
  const TReducedProblem reduced = Reduce(form, pinned);
  const int m = reduced.Size;
  if (m > kMaxDnnFreeElements) return result;
  if (m <= 1) {
    result.Bound = reduced.Constant + (m == 1 ? reduced.Linear[0] : 0);
    return result;
  }
  const int threads =
      m < kThreadedFreeElements ? 1 : std::clamp(options.Threads, 1, kMaxStepThreads);
  const TLiftedProblem problem(reduced);
  // The group-symmetric reduction, where the groups of the free elements and positions split
  // the face into blocks small enough to pay.
  std::optional<TLiftedFace> face;
  std::optional<TBlockProjection> blocks;
  if (options.Symmetry) {
    if (const auto reduction = FindFaceReduction(form, reduced)) {
      face.emplace(m, threads, reduction->Elements, reduction->Positions);
      blocks.emplace(reduction->Blocks, Index(m - 1) * (m - 1) + 1, threads);
      result.Blocks = static_cast<int>(reduction->Blocks.size());
    }
  }
  if (!face) face.emplace(m, threads);
  TFaceProjection projection(options.Projection, threads);
  TSymmetricEigen eigen;
  const double trace = m + 1;  // of every lifted placement, and so of R
  double penalty = DefaultPenalty(m);
  MatrixXd y = problem.Barycentre();
  MatrixXd z = MatrixXd::Zero(y.rows(), y.cols());
  // Scratch kept between iterations (matrices of order m^2 + 1 or (m - 1)^2 + 1).
  MatrixXd lifted, restricted, r;
  VectorXd values;
  long double best = -std::numeric_limits<long double>::infinity();
  const auto certify = [&] {
    // Nothing certified from numbers that are not finite.
    if (!z.allFinite()) return;
    const auto [least, magnitude] = problem.LeastOverPolyhedron(z, threads);
    face->Restrict(z, restricted);
    long double largest = 0;
    if (blocks) {
      if (!blocks->LargestAtMost(restricted, largest)) return;
    } else {
      if (!eigen.Values(restricted, values)) return;
      largest = values.maxCoeff();
    }
    const long double value = CertifiedLiftedBound(least, magnitude, largest, trace,
                                                   FrobeniusNorm(z, threads), problem.Scale());
    if (!(value > best) || !std::isfinite(static_cast<double>(value))) return;
    best = value;
    if (!(std::ceil(best) > -kMaxQapReach)) return;
    result.Bound = reduced.Constant + static_cast<std::int64_t>(std::ceil(best));
    if (options.Rising != nullptr) {
      RaiseRisingBound(*options.Rising, form.ObjectiveAtLeast(*result.Bound));
    }
  };
  const bool fingerprinted = options.Warm != nullptr || options.KeepState;
  const std::uint64_t fingerprint = fingerprinted ? DnnFingerprint(form, pinned) : 0;
  if (options.Warm != nullptr && StartsRun(*options.Warm, fingerprint, m)) {
    const TDnnState& warm = *options.Warm;
    // Taken symmetric whatever the state holds: the certificate's two halves read different
    // triangles of Z, and only a symmetric Z makes them one Lagrangian.
    const Eigen::Map<const MatrixXd> givenY(warm.Y.data(), y.rows(), y.cols());
    const Eigen::Map<const MatrixXd> givenZ(warm.Z.data(), z.rows(), z.cols());
    y = 0.5 * (givenY + givenY.transpose());
    z = (0.5 * warm.Scale / problem.Scale()) * (givenZ + givenZ.transpose());
    penalty = warm.Penalty;
    result.Warm = true;
    // What the state certifies is known before any step.
    certify();
  }
  for (int iteration = 0; iteration < options.MaxIterations; ++iteration) {
    // R: the nearest point of the face (trace m + 1) to Y + Z / penalty.
    lifted.resize(y.rows(), y.cols());
    OverColumns(threads, y.cols(), y.rows(), [&](Index begin, Index end) {
      lifted.middleCols(begin, end - begin) =
          y.middleCols(begin, end - begin) + z.middleCols(begin, end - begin) / penalty;
    });
    face->Restrict(lifted, restricted, blocks.has_value());
    if (!(blocks ? blocks->Project(restricted, trace, r)
                 : projection.Project(restricted, trace, r))) {
      break;
    }
    face->Extend(r, lifted);
    // Y: the nearest point of P to F R F^T - (L + Z) / penalty.
    problem.StepPrimal(lifted, z, penalty, y, threads);
    OverColumns(threads, z.cols(), z.rows(), [&](Index begin, Index end) {
      z.middleCols(begin, end - begin) +=
          kDualStep * penalty *
          (y.middleCols(begin, end - begin) - lifted.middleCols(begin, end - begin));
    });
    result.Iterations = iteration + 1;
    // Certifying costs almost half an iteration (a decomposition of its own); every eighth
    // iterate and the last are enough, since the certified bound rises slowly between them.
    const bool last = run.ShouldEnd() || iteration + 1 == options.MaxIterations;
    if (iteration % 8 == 0 || last) certify();
    if (last) break;
  }
  if (options.KeepState && result.Iterations > 0 && y.allFinite() && z.allFinite()) {
    auto state = std::make_shared<TDnnState>();
    state->Fingerprint = fingerprint;
    state->FreeElements = m;
    state->Y.assign(y.data(), y.data() + y.size());
    state->Z.assign(z.data(), z.data() + z.size());
    state->Scale = problem.Scale();
    state->Penalty = penalty;
    state->Steps = (result.Warm ? options.Warm->Steps : 0) + result.Iterations;
    result.State = std::move(state);
  }
  return result;
}

}  // namespace tolvane
