#include "bound/grouped_dnn_bound.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "bound/lifted_polyhedron.h"
#include "bound/projected_problem.h"
#include "bound/rising_bound.h"
#include "bound/symmetric_eigen.h"

namespace tolvane {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// As in the plain relaxation: the starting penalty per free element on the objective scaled to
// entries of at most 1, and the dual step length. Every kPenaltyEvery steps the penalty grows
// or shrinks by kPenaltyFactor when one residual exceeds the other kResidualRatio times.
constexpr double kPenaltyPerElement = 0.25;
constexpr double kDualStep = 1.618;
constexpr int kPenaltyEvery = 10;
constexpr double kPenaltyFactor = 1.5;
constexpr double kResidualRatio = 5;

// The reduced problem seen from the side with fewer groups: m slots (the other side's free
// elements or positions), g groups of sizes Sizes; putting group p on slot k and group q on
// slot l != k costs Slots(k, l) * Between(p, q), group p on slot k costs Linear(p, k).
struct TGroupedProblem {
  int Slots = 0;
  int Groups = 0;
  std::vector<int> Sizes;
  MatrixXd Between;   // g x g; within a group of one, unused
  MatrixXd Distance;  // m x m, zero diagonal
  MatrixXd Linear;    // g x m
  std::int64_t Constant = 0;
};

// Groups of the rows of the reduced problem's matrix m (zero diagonal) with the linear costs
// linear(r, c): r and s are alike when swapping them changes no cost.
std::vector<int> GroupsOf(const MatrixXd& m, const std::function<std::int64_t(int, int)>& linear,
                          std::vector<int>& representatives) {
  const int n = static_cast<int>(m.rows());
  std::vector<int> groupOf(Idx(n), -1);
  representatives.clear();
  for (int r = 0; r < n; ++r) {
    for (std::size_t group = 0; group < representatives.size() && groupOf[Idx(r)] < 0; ++group) {
      const int s = representatives[group];
      bool alike = true;
      for (int t = 0; t < n && alike; ++t) {
        alike = linear(r, t) == linear(s, t) && (t == r || t == s || m(r, t) == m(s, t));
      }
      if (alike) groupOf[Idx(r)] = static_cast<int>(group);
    }
    if (groupOf[Idx(r)] < 0) {
      groupOf[Idx(r)] = static_cast<int>(representatives.size());
      representatives.push_back(r);
    }
  }
  return groupOf;
}

struct TSides {
  TReducedProblem Reduced;
  std::vector<int> ElementGroup, ElementRepresentatives;
  std::vector<int> PositionGroup, PositionRepresentatives;
  bool OnPositions() const {
    return PositionRepresentatives.size() < ElementRepresentatives.size();
  }
  int Groups() const {
    return static_cast<int>(
        std::min(ElementRepresentatives.size(), PositionRepresentatives.size()));
  }
};

TSides FindGroups(const TQapWorkForm& form, const std::vector<int>& pinned) {
  TSides sides{Reduce(form, pinned), {}, {}, {}, {}};
  const TReducedProblem& reduced = sides.Reduced;
  const int m = reduced.Size;
  const auto cost = [&](int r, int c) { return reduced.Linear[Idx(r) * Idx(m) + Idx(c)]; };
  sides.ElementGroup = GroupsOf(reduced.A, cost, sides.ElementRepresentatives);
  sides.PositionGroup = GroupsOf(
      reduced.B, [&](int c, int r) { return cost(r, c); }, sides.PositionRepresentatives);
  return sides;
}

TGroupedProblem Grouped(const TSides& sides) {
  const TReducedProblem& reduced = sides.Reduced;
  const int m = reduced.Size;
  const bool onPositions = sides.OnPositions();
  const std::vector<int>& groupOf = onPositions ? sides.PositionGroup : sides.ElementGroup;
  const std::vector<int>& representatives =
      onPositions ? sides.PositionRepresentatives : sides.ElementRepresentatives;
  const MatrixXd& grouped = onPositions ? reduced.B : reduced.A;
  TGroupedProblem problem;
  problem.Slots = m;
  problem.Groups = static_cast<int>(representatives.size());
  problem.Distance = onPositions ? reduced.A : reduced.B;
  problem.Constant = reduced.Constant;
  const int g = problem.Groups;
  problem.Sizes.assign(Idx(g), 0);
  std::vector<int> second(Idx(g), -1);  // another member of each group, when it has one
  for (int r = 0; r < m; ++r) {
    const int group = groupOf[Idx(r)];
    if (++problem.Sizes[Idx(group)] == 2) second[Idx(group)] = r;
  }
  problem.Between = MatrixXd::Zero(g, g);
  problem.Linear.resize(g, m);
  for (int p = 0; p < g; ++p) {
    const int r = representatives[Idx(p)];
    for (int q = 0; q < g; ++q) {
      const int s = p == q ? second[Idx(p)] : representatives[Idx(q)];
      if (s >= 0) problem.Between(p, q) = grouped(r, s);
    }
    for (int k = 0; k < m; ++k) {
      const std::int64_t linear = onPositions ? reduced.Linear[Idx(k) * Idx(m) + Idx(r)]
                                              : reduced.Linear[Idx(r) * Idx(m) + Idx(k)];
      problem.Linear(p, k) = static_cast<double>(linear);
    }
  }
  return problem;
}

// For every column j of h (length l.rows() * r.rows(), read as an l.rows() x r.rows() matrix
// H in column-major order), writes vec(l^T H r) into column j of out: the product
// (r (x) l)^T h without forming the Kronecker product. half is scratch.
void KroneckerSandwich(const Eigen::Ref<const MatrixXd>& h, const MatrixXd& l, const MatrixXd& r,
                       MatrixXd& half, Eigen::Ref<MatrixXd> out) {
  half.resize(l.rows(), r.cols());
  for (Index j = 0; j < h.cols(); ++j) {
    const Eigen::Map<const MatrixXd> square(h.col(j).data(), l.rows(), r.rows());
    half.noalias() = square * r;
    Eigen::Map<MatrixXd>(out.col(j).data(), l.cols(), r.cols()).noalias() = l.transpose() * half;
  }
}

// The face of the lifted placements, lifted index 1 + k g + p for group p on slot k: Y = F R
// F^T with F = [1/c 0; x/c K], x the barycentre of the placements (x_kp = size of p / m), c
// its length with the leading 1, and K = Vm (x) Vg for Vm and Vg orthonormal bases of the
// vectors orthogonal to e (the directions that keep one group per slot and every group's
// count). F has orthonormal columns.
class TGroupedFace {
 public:
  explicit TGroupedFace(const TGroupedProblem& problem)
      : slots_(BasisOrthogonalToOnes(problem.Slots)),
        groups_(BasisOrthogonalToOnes(problem.Groups)),
        slotsT_(slots_.transpose()),
        groupsT_(groups_.transpose()) {
    const int m = problem.Slots, g = problem.Groups;
    centre_.resize(Index(m) * g);
    for (int k = 0; k < m; ++k) {
      for (int p = 0; p < g; ++p) {
        centre_[Index(k) * g + p] = static_cast<double>(problem.Sizes[Idx(p)]) / m;
      }
    }
    length_ = std::sqrt(1.0 + centre_.squaredNorm());
  }

  // w = F^T y F for symmetric y, symmetrized against rounding.
  void Restrict(const MatrixXd& y, MatrixXd& w) {
    const Index n = centre_.size(), q = slots_.cols() * groups_.cols();
    const auto h = y.bottomRightCorner(n, n);
    column_.noalias() = h * centre_;
    w.resize(q + 1, q + 1);
    w(0, 0) =
        (y(0, 0) + 2 * centre_.dot(y.col(0).tail(n)) + centre_.dot(column_)) / (length_ * length_);
    column_ += y.col(0).tail(n);
    KroneckerSandwich(column_, groups_, slots_, half_, w.col(0).tail(q));
    w.col(0).tail(q) /= length_;
    w.row(0).tail(q) = w.col(0).tail(q).transpose();
    narrow_.resize(q, n);
    KroneckerSandwich(h, groups_, slots_, half_, narrow_);
    turned_ = narrow_.transpose();
    KroneckerSandwich(turned_, groups_, slots_, half_, w.bottomRightCorner(q, q));
    for (Index j = 1; j <= q; ++j) {
      for (Index i = j + 1; i <= q; ++i) w(i, j) = w(j, i) = (w(i, j) + w(j, i)) / 2;
    }
  }

  // y = F r F^T for symmetric r.
  void Extend(const MatrixXd& r, MatrixXd& y) {
    const Index n = centre_.size(), q = slots_.cols() * groups_.cols();
    const double rho = r(0, 0) / (length_ * length_);
    column_.resize(n);
    KroneckerSandwich(r.col(0).tail(q), groupsT_, slotsT_, half_, column_);
    column_ /= length_;
    narrow_.resize(n, q);
    KroneckerSandwich(r.bottomRightCorner(q, q), groupsT_, slotsT_, half_, narrow_);
    turned_ = narrow_.transpose();
    y.resize(n + 1, n + 1);
    KroneckerSandwich(turned_, groupsT_, slotsT_, half_, y.bottomRightCorner(n, n));
    // F r F^T's other terms: column x^T + x column^T + rho x x^T.
    shift_ = column_ + (rho / 2) * centre_;
    y.bottomRightCorner(n, n).noalias() += shift_ * centre_.transpose();
    y.bottomRightCorner(n, n).noalias() += centre_ * shift_.transpose();
    y(0, 0) = rho;
    y.col(0).tail(n) = column_ + rho * centre_;
    y.row(0).tail(n) = y.col(0).tail(n).transpose();
  }

 private:
  MatrixXd slots_, groups_, slotsT_, groupsT_;
  VectorXd centre_;
  double length_ = 1;
  VectorXd column_, shift_;
  MatrixXd half_, narrow_, turned_;
};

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

// The lifted objective and the polyhedron P: Y_00 = 1, diag(Y) equal to its first row, zero
// where one slot holds two groups or a group of one element sits on two slots, 0 <= Y <= 1.
class TGroupedLifted {
 public:
  explicit TGroupedLifted(const TGroupedProblem& problem)
      : m_(problem.Slots), g_(problem.Groups), sizes_(problem.Sizes) {
    const Index order = Index(m_) * g_ + 1;
    l_ = MatrixXd::Zero(order, order);
    for (int k = 0; k < m_; ++k) {
      for (int p = 0; p < g_; ++p) {
        const Index u = Lifted(k, p);
        l_(0, u) = l_(u, 0) = problem.Linear(p, k) / 2;
        for (int l = 0; l < m_; ++l) {
          if (l == k) continue;
          for (int q = 0; q < g_; ++q) {
            l_(u, Lifted(l, q)) = problem.Distance(k, l) * problem.Between(p, q);
          }
        }
      }
    }
    scale_ = std::max(1.0, l_.cwiseAbs().maxCoeff());
    l_ /= scale_;
  }

  Index Lifted(int k, int p) const { return 1 + Index(k) * g_ + p; }
  const MatrixXd& Objective() const { return l_; }
  double Scale() const { return scale_; }

  // The barycentre of the lifted placements: slot k holds p and slot l != k holds q in a
  // share size(p) (size(q) - [p == q]) / (m (m - 1)) of them.
  MatrixXd Barycentre() const {
    MatrixXd y(l_.rows(), l_.cols());
    const double m = m_;
    ForEachEntry([&](Index u, Index v, TLiftedEntry kind, int p, int q) {
      switch (kind) {
        case TLiftedEntry::Corner:
          y(u, v) = 1;
          break;
        case TLiftedEntry::Arrow:
          y(0, u) = y(u, 0) = y(u, u) = sizes_[Idx(p)] / m;
          break;
        case TLiftedEntry::Gangster:
          y(u, v) = y(v, u) = 0;
          break;
        case TLiftedEntry::Free:
          y(u, v) = y(v, u) =
              sizes_[Idx(p)] * (sizes_[Idx(q)] - (p == q ? 1.0 : 0.0)) / (m * (m - 1));
          break;
      }
    });
    return y;
  }

  // The nearest point of P to symmetric g, in place.
  void ProjectOntoPolyhedron(MatrixXd& g) const {
    ProjectOntoLiftedPolyhedron(g, [this](auto&& f) {
      ForEachEntry([&](Index u, Index v, TLiftedEntry kind, int, int) { f(u, v, kind); });
    });
  }

  // The least <c, Y> over Y in P, and the sum of the magnitudes of the coefficients it weighs.
  std::pair<long double, long double> LeastOverPolyhedron(const MatrixXd& c) const {
    return LeastOverLiftedPolyhedron(c, [this](auto&& f) {
      ForEachEntry([&](Index u, Index v, TLiftedEntry kind, int, int) { f(u, v, kind); });
    });
  }

 private:
  // Calls f(u, v, kind, p, q) for the corner, each arrow entry (v = u) and each pair u < v of
  // lifted entries, u holding group p and v group q.
  template <typename F>
  void ForEachEntry(F&& f) const {
    f(0, 0, TLiftedEntry::Corner, 0, 0);
    for (int k = 0; k < m_; ++k) {
      for (int p = 0; p < g_; ++p) {
        const Index u = Lifted(k, p);
        f(u, u, TLiftedEntry::Arrow, p, p);
        for (int l = k; l < m_; ++l) {
          for (int q = l == k ? p + 1 : 0; q < g_; ++q) {
            const bool gangster = l == k || (p == q && sizes_[Idx(p)] == 1);
            f(u, Lifted(l, q), gangster ? TLiftedEntry::Gangster : TLiftedEntry::Free, p, q);
          }
        }
      }
    }
  }

  int m_, g_;
  std::vector<int> sizes_;
  MatrixXd l_;
  double scale_ = 1;
};

}  // namespace

TGroupedLifting GroupedLifting(const TQapWorkForm& form, const std::vector<int>& pinned) {
  const TSides sides = FindGroups(form, pinned);
  TGroupedLifting lifting;
  lifting.Free = sides.Reduced.Size;
  lifting.Groups = sides.Groups();
  lifting.Order = lifting.Free * lifting.Groups + 1;
  lifting.FaceOrder = std::max(0, lifting.Free - 1) * std::max(0, lifting.Groups - 1) + 1;
  return lifting;
}

bool GroupedDnnPreferred(const TGroupedLifting& lifting) {
  const int m = lifting.Free;
  return lifting.Applies() && lifting.Order <= kMaxGroupedDnnOrder &&
         (m > kMaxDnnFreeElements || 2 * lifting.FaceOrder <= (m - 1) * (m - 1) + 1);
}

double GroupedDnnStepSeconds(const TGroupedLifting& lifting) {
  // One decomposition of the face's order, as in the plain relaxation, and the products
  // between the orders.
  const double face = lifting.FaceOrder, order = lifting.Order;
  return 2.5e-10 * face * face * face + 2e-10 * order * order * lifting.Free;
}

TDnnBoundRun GroupedDnnBound(const TQapWorkForm& form, const std::vector<int>& pinned,
                             TRunControl& run, int maxIterations,
                             std::atomic<std::int64_t>* rising) {
  TDnnBoundRun result;
  if (!form.Symmetric) return result;
  const TSides sides = FindGroups(form, pinned);
  const int m = sides.Reduced.Size;
  if (static_cast<long long>(m) * sides.Groups() + 1 > kMaxGroupedDnnOrder) return result;
  const TGroupedProblem grouped = Grouped(sides);
  if (m <= 1 || grouped.Groups == 1) {
    // Every placement costs the same (all free elements are alike): that of any one, exactly.
    const TReducedProblem& reduced = sides.Reduced;
    std::int64_t cost = 0;
    for (int r = 0; r < m; ++r) {
      cost += reduced.Linear[Idx(r) * Idx(m) + Idx(r)];
      for (int s = 0; s < m; ++s) {
        cost +=
            static_cast<std::int64_t>(reduced.A(r, s)) * static_cast<std::int64_t>(reduced.B(r, s));
      }
    }
    result.Bound = reduced.Constant + cost;
    return result;
  }
  const TGroupedLifted problem(grouped);
  TGroupedFace face(grouped);
  TSymmetricEigen eigen;
  const double trace = m + 1;  // of every lifted placement, and so of R
  double penalty = std::max(1.0, kPenaltyPerElement * m);
  MatrixXd y = problem.Barycentre();
  MatrixXd z = MatrixXd::Zero(y.rows(), y.cols());
  MatrixXd lifted, vectors, scaled, r, previous;
  VectorXd values;
  long double best = -std::numeric_limits<long double>::infinity();
  const auto certify = [&] {
    if (!z.allFinite()) return;
    lifted.noalias() = problem.Objective() + z;
    const auto [least, magnitude] = problem.LeastOverPolyhedron(lifted);
    face.Restrict(z, vectors);
    if (!eigen.Values(vectors, values)) return;
    const long double largest = values.maxCoeff();
    const long double value =
        CertifiedLiftedBound(least, magnitude, largest, trace, z.norm(), problem.Scale());
    if (!(value > best) || !std::isfinite(static_cast<double>(value))) return;
    best = value;
    if (!(std::ceil(best) > -kMaxQapReach)) return;
    result.Bound = grouped.Constant + static_cast<std::int64_t>(std::ceil(best));
    if (rising != nullptr) {
      RaiseRisingBound(*rising, form.ObjectiveAtLeast(*result.Bound));
    }
  };
  for (int iteration = 0; iteration < maxIterations; ++iteration) {
    lifted.noalias() = y + z / penalty;
    face.Restrict(lifted, vectors);
    if (!eigen.Vectors(vectors, values)) break;
    const VectorXd kept = ProjectOntoSimplex(values, trace);
    Index positive = 0;
    for (Index k = kept.size() - 1; k >= 0 && kept[k] > 0; --k) ++positive;
    scaled.noalias() = vectors.rightCols(positive) * kept.tail(positive).cwiseSqrt().asDiagonal();
    TimesOwnTranspose(scaled, r);
    face.Extend(r, lifted);
    y.noalias() = lifted - (problem.Objective() + z) / penalty;
    problem.ProjectOntoPolyhedron(y);
    z.noalias() += kDualStep * penalty * (y - lifted);
    // The penalty follows the residuals (Boyd et al.'s balancing): the fixed one of the plain
    // relaxation stalls where the objective has few nonzero terms (tai256c, a pair among 80).
    if (iteration > 0 && iteration % kPenaltyEvery == 0) {
      const double primal = (y - lifted).norm(), dual = penalty * (lifted - previous).norm();
      if (primal > kResidualRatio * dual) {
        penalty *= kPenaltyFactor;
      } else if (dual > kResidualRatio * primal) {
        penalty /= kPenaltyFactor;
      }
    }
    previous = lifted;
    result.Iterations = iteration + 1;
    const bool last = run.ShouldEnd() || iteration + 1 == maxIterations;
    if (iteration % 8 == 0 || last) certify();
    if (last) break;
  }
  return result;
}

}  // namespace tolvane
