#include "bound/dnn_bound.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "bound/projected_problem.h"
#include "bound/symmetric_eigen.h"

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

// For every column h of h (length a.rows()^2, read as an a.rows() square matrix H in
// column-major order), vec(a^T H a): the product (a (x) a)^T h without forming the Kronecker
// product, O(rows * cols * columns) instead of its square.
MatrixXd KroneckerSandwich(const MatrixXd& h, const MatrixXd& a) {
  const Index p = a.rows(), q = a.cols();
  MatrixXd out(q * q, h.cols());
  MatrixXd half(p, q);
  for (Index j = 0; j < h.cols(); ++j) {
    const Eigen::Map<const MatrixXd> square(h.col(j).data(), p, p);
    half.noalias() = square * a;
    Eigen::Map<MatrixXd>(out.col(j).data(), q, q).noalias() = a.transpose() * half;
  }
  return out;
}

// The face of the lifted placements: Y = F R F^T with F = [s 0; s e/m K], s = 1/sqrt(2) and
// K = V (x) V for V an orthonormal basis of the vectors of length m orthogonal to e. F has
// orthonormal columns, so F^T (.) F and F (.) F^T are the projections between the spaces.
class TLiftedFace {
 public:
  explicit TLiftedFace(int m) : m_(m), v_(BasisOrthogonalToOnes(m)), vt_(v_.transpose()) {}

  // F^T M F for symmetric M of order m^2 + 1, symmetrized against rounding.
  MatrixXd Restrict(const MatrixXd& y) const {
    const Index n2 = Index(m_) * m_, q2 = Index(m_ - 1) * (m_ - 1);
    const auto h = y.bottomRightCorner(n2, n2);
    const VectorXd rowSums = h.rowwise().sum();
    const VectorXd toFirst = y.col(0).tail(n2) + rowSums / m_;
    MatrixXd w(q2 + 1, q2 + 1);
    w(0, 0) = kHalf * (y(0, 0) + 2 * y.col(0).tail(n2).sum() / m_ + rowSums.sum() / (m_ * m_));
    w.col(0).tail(q2) = std::sqrt(kHalf) * KroneckerSandwich(toFirst, v_);
    w.row(0).tail(q2) = w.col(0).tail(q2).transpose();
    const MatrixXd half = KroneckerSandwich(MatrixXd(h), v_).transpose();
    w.bottomRightCorner(q2, q2) = KroneckerSandwich(half, v_);
    return (w + w.transpose()) / 2;
  }

  // F R F^T for symmetric R of order (m - 1)^2 + 1.
  MatrixXd Extend(const MatrixXd& r) const {
    const Index n2 = Index(m_) * m_, q2 = Index(m_ - 1) * (m_ - 1);
    const double rho = kHalf * r(0, 0);
    const VectorXd kw = std::sqrt(kHalf) * KroneckerSandwich(r.col(0).tail(q2), vt_);
    const MatrixXd half = KroneckerSandwich(MatrixXd(r.bottomRightCorner(q2, q2)), vt_).transpose();
    MatrixXd y(n2 + 1, n2 + 1);
    y.bottomRightCorner(n2, n2) = KroneckerSandwich(half, vt_);
    const VectorXd shift = kw / m_ + VectorXd::Constant(n2, rho / (2.0 * m_ * m_));
    y.bottomRightCorner(n2, n2).colwise() += shift;
    y.bottomRightCorner(n2, n2).rowwise() += shift.transpose();
    y(0, 0) = rho;
    y.col(0).tail(n2) = kw + VectorXd::Constant(n2, rho / m_);
    y.row(0).tail(n2) = y.col(0).tail(n2).transpose();
    return y;
  }

 private:
  static constexpr double kHalf = 0.5;
  int m_;
  MatrixXd v_, vt_;
};

// The kind of an entry (u, v) of a lifted matrix, u = 1 + r m + c for element r on position c.
enum class TEntry { Corner, Arrow, Gangster, Free };

// The projection of the vector onto {x >= 0, sum x = total}.
VectorXd ProjectOntoSimplex(const VectorXd& x, double total) {
  std::vector<double> sorted(x.data(), x.data() + x.size());
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  double sum = 0, shift = 0;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    sum += sorted[k];
    const double candidate = (sum - total) / static_cast<double>(k + 1);
    if (sorted[k] - candidate > 0) shift = candidate;
  }
  return (x.array() - shift).max(0.0).matrix();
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
  Index Lifted(int r, int c) const { return 1 + Index(r) * m_ + c; }
  const MatrixXd& Objective() const { return l_; }  // divided by Scale()
  double Scale() const { return scale_; }

  // The barycentre of the lifted placements.
  MatrixXd Barycentre() const {
    MatrixXd y(l_.rows(), l_.cols());
    ForEachEntry([&](Index u, Index v, TEntry kind) {
      switch (kind) {
        case TEntry::Corner:
          y(u, v) = 1;
          break;
        case TEntry::Arrow:
          y(0, u) = y(u, 0) = y(u, u) = 1.0 / m_;
          break;
        case TEntry::Gangster:
          y(u, v) = y(v, u) = 0;
          break;
        case TEntry::Free:
          y(u, v) = y(v, u) = 1.0 / (double(m_) * (m_ - 1));
          break;
      }
    });
    return y;
  }

  // The nearest point of P to symmetric g, in place.
  void ProjectOntoPolyhedron(MatrixXd& g) const {
    ForEachEntry([&](Index u, Index v, TEntry kind) {
      switch (kind) {
        case TEntry::Corner:
          g(u, v) = 1;
          break;
        case TEntry::Arrow:
          g(0, u) = g(u, 0) = g(u, u) = std::clamp((2 * g(0, u) + g(u, u)) / 3, 0.0, 1.0);
          break;
        case TEntry::Gangster:
          g(u, v) = g(v, u) = 0;
          break;
        case TEntry::Free:
          g(u, v) = g(v, u) = std::clamp(g(u, v), 0.0, 1.0);
          break;
      }
    });
  }

  // The least <c, Y> over Y in P for symmetric c, and the sum of the magnitudes of the
  // coefficients it weighs (the scale of its rounding, signs that rounding may flip included).
  std::pair<long double, long double> LeastOverPolyhedron(const MatrixXd& c) const {
    long double least = 0, magnitude = 0;
    ForEachEntry([&](Index u, Index v, TEntry kind) {
      long double coefficient = 0;
      switch (kind) {
        case TEntry::Corner:
          least += c(0, 0);
          magnitude += std::fabs(c(0, 0));
          return;
        case TEntry::Arrow:
          coefficient = 2.0L * c(0, u) + c(u, u);
          break;
        case TEntry::Gangster:
          return;
        case TEntry::Free:
          coefficient = 2.0L * c(u, v);
          break;
      }
      least += std::min(0.0L, coefficient);
      magnitude += std::fabs(coefficient);
    });
    return {least, magnitude};
  }

 private:
  // Calls f(u, v, kind) once for the corner, once per arrow entry (with v = u) and once per
  // pair u < v of the lifted placements' entries.
  template <typename F>
  void ForEachEntry(F&& f) const {
    f(0, 0, TEntry::Corner);
    for (int r = 0; r < m_; ++r) {
      for (int c = 0; c < m_; ++c) {
        const Index u = Lifted(r, c);
        f(u, u, TEntry::Arrow);
        for (int s = r; s < m_; ++s) {
          for (int d = s == r ? c + 1 : 0; d < m_; ++d) {
            f(u, Lifted(s, d), (r == s) != (c == d) ? TEntry::Gangster : TEntry::Free);
          }
        }
      }
    }
  }

  int m_;
  MatrixXd l_;
  double scale_ = 1;
};

}  // namespace

double DnnStepSeconds(int m) {
  const double order = static_cast<double>(m - 1) * (m - 1) + 1;
  return 3.9e-10 * order * order * order;
}

TDnnBoundRun DoublyNonnegativeBound(const TQapWorkForm& form, const std::vector<int>& pinned,
                                    TRunControl& run, int maxIterations,
                                    std::atomic<std::int64_t>* rising) {
  TDnnBoundRun result;
  if (!form.Symmetric) return result;
  const TReducedProblem reduced = Reduce(form, pinned);
  const int m = reduced.Size;
  if (m > kMaxDnnFreeElements) return result;
  if (m <= 1) {
    result.Bound = reduced.Constant + (m == 1 ? reduced.Linear[0] : 0);
    return result;
  }
  const TLiftedProblem problem(reduced);
  const TLiftedFace face(m);
  const double trace = m + 1;  // of every lifted placement, and so of R
  const double penalty = std::max(1.0, kPenaltyPerElement * m);
  MatrixXd y = problem.Barycentre();
  MatrixXd z = MatrixXd::Zero(y.rows(), y.cols());
  long double best = -std::numeric_limits<long double>::infinity();
  const auto certify = [&] {
    // Nothing certified from numbers that are not finite.
    if (!z.allFinite()) return;
    const auto [least, magnitude] = problem.LeastOverPolyhedron(problem.Objective() + z);
    MatrixXd restricted = face.Restrict(z);
    VectorXd onFace;
    if (!SymmetricEigenvalues(restricted, onFace)) return;
    const long double largest = onFace.maxCoeff();
    // Rounded toward safety: the sums and the eigenvalue lose at most a tiny fraction of the
    // magnitudes they are formed from.
    const long double margin = 1e-9L * (magnitude + trace * (std::fabs(largest) + z.norm()));
    const long double value = (least - trace * largest - margin) * problem.Scale() - 1;
    if (!(value > best) || !std::isfinite(static_cast<double>(value))) return;
    best = value;
    if (!(std::ceil(best) > -kMaxQapReach)) return;
    result.Bound = reduced.Constant + static_cast<std::int64_t>(std::ceil(best));
    if (rising != nullptr) {
      const std::int64_t objective = form.ObjectiveAtLeast(*result.Bound);
      std::int64_t seen = rising->load(std::memory_order_relaxed);
      while (objective > seen && !rising->compare_exchange_weak(seen, objective)) {
      }
    }
  };
  for (int iteration = 0; iteration < maxIterations; ++iteration) {
    // R: the nearest point of the face (trace m + 1) to Y + Z / penalty.
    MatrixXd vectors = face.Restrict(y + z / penalty);
    VectorXd values;
    if (!SymmetricEigenvectors(vectors, values)) break;
    const VectorXd kept = ProjectOntoSimplex(values, trace);
    Index positive = 0;
    for (Index k = kept.size() - 1; k >= 0 && kept[k] > 0; --k) ++positive;
    const MatrixXd r = TimesOwnTranspose(vectors.rightCols(positive) *
                                         kept.tail(positive).cwiseSqrt().asDiagonal());
    const MatrixXd onFace = face.Extend(r);
    // Y: the nearest point of P to F R F^T - (L + Z) / penalty.
    y = onFace - (problem.Objective() + z) / penalty;
    problem.ProjectOntoPolyhedron(y);
    z += kDualStep * penalty * (y - onFace);
    result.Iterations = iteration + 1;
    // Certifying takes a quarter of an iteration; every other one, and the last, is enough.
    const bool last = run.ShouldEnd() || iteration + 1 == maxIterations;
    if (iteration % 2 == 0 || last) certify();
    if (last) break;
  }
  return result;
}

}  // namespace tolvane
