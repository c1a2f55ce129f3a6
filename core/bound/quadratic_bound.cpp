#include "bound/quadratic_bound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "bound/projected_problem.h"
#include "bound/qap_assignment.h"
#include "bound/rising_bound.h"

namespace tolvane {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// The whole numbers next to x by truncation, which the compiler makes one instruction, not a
// call into the maths library as std::floor and std::ceil on a baseline x86-64: a proof node
// rounds m^2 numbers a step. Held within +-2^62, where every sum here stays exact.
double WithinReach(double x) {
  constexpr auto reach = static_cast<double>(kMaxQapReach);
  return std::clamp(x, -reach, reach);
}
std::int64_t FloorToWhole(double x) {
  x = WithinReach(x);
  const auto whole = static_cast<std::int64_t>(x);
  return static_cast<double>(whole) > x ? whole - 1 : whole;
}
std::int64_t CeilToWhole(double x) {
  x = WithinReach(x);
  const auto whole = static_cast<std::int64_t>(x);
  return static_cast<double>(whole) < x ? whole + 1 : whole;
}

// One side of the projected problem: the eigenvalues of V^T M V in the order asked and V times
// their eigenvectors, for the free elements or positions given.
struct TSideEigen {
  std::vector<int> Free;
  VectorXd Values;
  MatrixXd Basis;
};

}  // namespace

struct TQuadraticBoundCache::TSides {
  std::vector<TSideEigen> Connections, Distances;  // by size
};

TQuadraticBoundCache::TQuadraticBoundCache() : sides_(std::make_unique<TSides>()) {}
TQuadraticBoundCache::~TQuadraticBoundCache() = default;

namespace {

// The side of matrix (free part) over the free set, from cache (indexed by size) when it holds
// that set, else computed into own and, with a cache, kept there.
const TSideEigen& SideEigen(const MatrixXd& matrix, const MatrixXd& v, const std::vector<int>& free,
                            bool descending, std::vector<TSideEigen>* cache, TSideEigen& own) {
  const auto m = static_cast<std::size_t>(matrix.rows());
  if (cache != nullptr && cache->size() > m && (*cache)[m].Free == free) return (*cache)[m];
  const Eigen::SelfAdjointEigenSolver<MatrixXd> solver(v.transpose() * matrix * v);
  own.Free = free;
  own.Values = descending ? VectorXd(solver.eigenvalues().reverse()) : solver.eigenvalues();
  own.Basis = v * (descending ? MatrixXd(solver.eigenvectors().rowwise().reverse())
                              : solver.eigenvectors());
  if (cache == nullptr) return own;
  if (cache->size() <= m) cache->resize(m + 1);
  (*cache)[m] = std::move(own);
  return (*cache)[m];
}

// The convex quadratic of the bound over m x m matrices X, with its gradient. It is kept in the
// eigenbases of A and B: with W_A = V U_A, W_B = V U_B and Z = W_A^T X W_B, the quadratic part
// is sum over i, j of Q_ij Z_ij^2 with Q_ij = lambda_i mu_j - s_i - t_j >= 0, so a step costs
// three matrix products (Z of a permutation, and the gradient) rather than fourteen.
class TQuadraticProgram {
 public:
  TQuadraticProgram(const TReducedProblem& problem, TQuadraticBoundCache::TSides* cache)
      : m_(problem.Size) {
    const MatrixXd v = BasisOrthogonalToOnes(problem.Size);
    TSideEigen ownA, ownB;
    // A's eigenvalues ascending, B's descending, so that pairing index with index gives the
    // least products.
    const TSideEigen& ofA = SideEigen(problem.A, v, problem.Elements, false,
                                      cache != nullptr ? &cache->Connections : nullptr, ownA);
    const TSideEigen& ofB = SideEigen(problem.B, v, problem.Positions, true,
                                      cache != nullptr ? &cache->Distances : nullptr, ownB);
    const int k = m_ - 1;
    const VectorXd& lambda = ofA.Values;
    const VectorXd& mu = ofB.Values;
    // The dual of the orthogonal relaxation: s_i + t_j <= lambda_i mu_j for all i and j, equal
    // on the diagonal (t_1 = 0, t_{j+1} = t_j + lambda_j (mu_{j+1} - mu_j)). Lowered by a
    // hair, so that the quadratic stays convex despite rounding.
    VectorXd s(k), t(k);
    t[0] = 0;
    for (int j = 0; j + 1 < k; ++j) t[j + 1] = t[j] + lambda[j] * (mu[j + 1] - mu[j]);
    const double hair = 1e-9 * (lambda.cwiseAbs().maxCoeff() * mu.cwiseAbs().maxCoeff() + 1e-300);
    for (int i = 0; i < k; ++i) s[i] = lambda[i] * mu[i] - t[i] - hair;
    wa_ = ofA.Basis;
    wb_ = ofB.Basis;
    q_.resize(k, k);
    for (int i = 0; i < k; ++i) {
      // At least zero in exact arithmetic; a rounding below is lifted (within the margin).
      for (int j = 0; j < k; ++j) q_(i, j) = std::max(lambda[i] * mu[j] - s[i] - t[j], 0.0);
    }
    constant_ = static_cast<long double>(s.sum()) + static_cast<long double>(t.sum());
    // Linear terms: (2/m) r_A r_B^T plus the reduced problem's linear costs, and the constant
    // -s_A s_B / m^2.
    linear_.resize(m_, m_);
    long double sumA = 0, sumB = 0;
    for (int r = 0; r < m_; ++r) {
      sumA += static_cast<long double>(problem.RowA[static_cast<std::size_t>(r)]);
      sumB += static_cast<long double>(problem.RowB[static_cast<std::size_t>(r)]);
      for (int c = 0; c < m_; ++c) {
        linear_(r, c) = 2.0 * static_cast<double>(problem.RowA[static_cast<std::size_t>(r)]) *
                            static_cast<double>(problem.RowB[static_cast<std::size_t>(c)]) / m_ +
                        static_cast<double>(problem.Linear[static_cast<std::size_t>(r * m_ + c)]);
      }
    }
    constant_ -= sumA * sumB / (static_cast<long double>(m_) * m_);
    scale_ = static_cast<long double>(problem.A.norm()) * problem.B.norm() * m_ +
             linear_.cwiseAbs().sum() + std::fabs(static_cast<double>(constant_)) + 1;
  }

  int Size() const { return m_; }
  long double Scale() const { return scale_; }

  // Z of any m x m matrix x.
  MatrixXd ImageOf(const MatrixXd& x) const { return wa_.transpose() * x * wb_; }

  // Z of the permutation matrix that puts row r on column columnOf[r], into image.
  void Image(const std::vector<int>& columnOf, MatrixXd& image) {
    rows_.resize(m_, m_ - 1);
    for (int r = 0; r < m_; ++r) rows_.row(r) = wb_.row(columnOf[static_cast<std::size_t>(r)]);
    image.noalias() = wa_.transpose() * rows_;
  }

  // The quadratic part of f at a direction given by its Z.
  double Quadratic(const MatrixXd& z) const { return q_.cwiseProduct(z).cwiseProduct(z).sum(); }

  // f at x, whose Z is z, and its gradient.
  long double Value(const MatrixXd& x, const MatrixXd& z, MatrixXd& gradient) {
    qz_ = q_.cwiseProduct(z);
    half_.noalias() = wa_ * qz_;
    gradient.noalias() = half_ * wb_.transpose();
    gradient *= 2;
    gradient += linear_;
    return static_cast<long double>(qz_.cwiseProduct(z).sum() + linear_.cwiseProduct(x).sum()) +
           constant_;
  }

 private:
  int m_;
  MatrixXd wa_, wb_, q_, linear_;
  MatrixXd qz_, half_, rows_;  // scratch of the steps, kept so that they allocate nothing
  long double constant_ = 0;
  long double scale_ = 1;
};

// The least <g, P> over permutation matrices P, from below (costs rounded down to a grid of
// 2^-k), and the permutation that reaches it. reduced receives the assignment's reduced costs
// on that grid. unit is the grid's steps per unit of g: kept from the last call while g has
// not grown much, so that the assignment starts from its last solution (successive gradients
// differ little), and chosen anew otherwise (zero: not chosen yet).
long double LeastOverPermutations(const MatrixXd& g, TQapAssignment& assignment,
                                  std::vector<std::int64_t>& cost, std::vector<int>& columnOf,
                                  std::vector<std::int64_t>& reduced, double& unit) {
  const int m = static_cast<int>(g.rows());
  const double largest = g.cwiseAbs().maxCoeff();
  // Whole numbers up to 2^40, or 2^44 as g grows: exact, and far from overflowing a sum of m
  // of them (a gradient of zeros, as when a matrix is all zeros, stays zeros).
  const bool keep = unit > 0 && largest * unit <= std::ldexp(1.0, 44);
  if (!keep) unit = largest > 0 ? std::ldexp(1.0, 40) / largest : 1.0;
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      cost[static_cast<std::size_t>(r * m + c)] = FloorToWhole(g(r, c) * unit);
    }
  }
  const std::int64_t least =
      keep ? assignment.SolveFromLast(cost.data(), m, reduced.data(), columnOf.data())
           : assignment.Solve(cost.data(), m, reduced.data(), columnOf.data());
  return static_cast<long double>(least) / unit;
}

}  // namespace

TQuadraticBoundRun QuadraticProgrammingBound(const TQapWorkForm& form,
                                             const std::vector<int>& pinned, TRunControl& run,
                                             const TQuadraticBoundLimits& limits) {
  TQuadraticBoundRun result;
  if (!form.Symmetric) return result;
  const TReducedProblem reduced = Reduce(form, pinned);
  const int m = reduced.Size;
  if (m <= 1) {
    result.Bound = reduced.Constant + (m == 1 ? reduced.Linear[0] : 0);
    return result;
  }
  TQuadraticProgram program(reduced, limits.Cache != nullptr ? &limits.Cache->Sides() : nullptr);
  TQapAssignment assignment(m);
  std::vector<std::int64_t> cost(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
  std::vector<int> columnOf(static_cast<std::size_t>(m));
  std::vector<std::int64_t> reducedCost(cost.size()), bestReduced;
  double unit = 0, bestUnit = 1;
  MatrixXd x, z;
  if (limits.Start != nullptr && limits.Start->size() == static_cast<std::size_t>(m * m)) {
    x = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
        limits.Start->data(), m, m);
    z = program.ImageOf(x);
  } else {
    x = MatrixXd::Constant(m, m, 1.0 / m);  // the barycentre of the permutations
    z = MatrixXd::Zero(m - 1, m - 1);       // its Z: V is orthogonal to e
  }
  MatrixXd gradient, towards;
  long double best = -std::numeric_limits<long double>::infinity();
  // Rounded toward safety: the floating-point work loses at most a tiny fraction of its scale.
  const long double margin = 1e-9L * program.Scale() + 1;
  // In double once the margin is off: its rounding lies far within the margin.
  const auto certified = [&](long double value) -> std::optional<std::int64_t> {
    const auto lowered = static_cast<double>(value - margin);
    if (!(lowered > -static_cast<double>(kMaxQapReach)) ||
        !(lowered < static_cast<double>(kMaxQapReach))) {
      return std::nullopt;
    }
    return reduced.Constant + CeilToWhole(lowered);
  };
  const bool cutoff = limits.Cutoff != std::numeric_limits<std::int64_t>::max();
  for (int iteration = 0; iteration < limits.MaxIterations; ++iteration) {
    const long double value = program.Value(x, z, gradient);
    // Nothing certified from numbers that are not finite (they cannot arise from finite
    // matrices, but a bound is never taken from them).
    if (!std::isfinite(static_cast<double>(value)) || !gradient.allFinite()) break;
    const long double least =
        LeastOverPermutations(gradient, assignment, cost, columnOf, reducedCost, unit);
    const long double atX = static_cast<long double>(gradient.cwiseProduct(x).sum());
    if (value - atX + least > best) {
      best = value - atX + least;
      if (limits.ChildBounds) {
        bestReduced = reducedCost;
        bestUnit = unit;
      }
      if (const auto bound = certified(best); bound && limits.Rising != nullptr) {
        RaiseRisingBound(*limits.Rising, form.ObjectiveAtLeast(*bound));
      }
    }
    result.Iterations = iteration + 1;
    if (cutoff) {
      const auto reached = certified(best);
      const auto reachable = certified(value);
      if ((reached && *reached >= limits.Cutoff) || (reachable && *reachable < limits.Cutoff)) {
        break;
      }
    }
    // Done when the iterate's value is within rounding of the bound it certifies.
    if (value - best <= std::max(1e-7L * program.Scale(), 0.25L) || run.ShouldEnd()) break;
    // Towards the best permutation, as far as the quadratic along the way falls.
    program.Image(columnOf, towards);
    towards -= z;
    double slope = -static_cast<double>(atX);
    for (int r = 0; r < m; ++r) slope += gradient(r, columnOf[static_cast<std::size_t>(r)]);
    const double curvature = program.Quadratic(towards);
    const double step = curvature > 0 ? std::clamp(-slope / (2 * curvature), 0.0, 1.0) : 1.0;
    if (step <= 0) break;
    x *= 1 - step;
    for (int r = 0; r < m; ++r) x(r, columnOf[static_cast<std::size_t>(r)]) += step;
    z += step * towards;
  }
  result.Bound = certified(best);
  if (limits.Last != nullptr) {
    limits.Last->resize(static_cast<std::size_t>(m * m));
    Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
        limits.Last->data(), m, m) = x;
  }
  if (limits.ChildBounds && result.Bound) {
    // For a placement with r on c, <g, P> is at least the assignment's value plus the reduced
    // cost of r on c (its duals stay feasible).
    const auto lowered = static_cast<double>(best - margin);
    result.ChildBounds.resize(bestReduced.size());
    for (std::size_t k = 0; k < bestReduced.size(); ++k) {
      result.ChildBounds[k] =
          reduced.Constant + CeilToWhole(lowered + static_cast<double>(bestReduced[k]) / bestUnit);
    }
  }
  return result;
}

std::vector<double> ChildStart(const std::vector<double>& x, int m, int r, int c) {
  if (m < 2) return {};
  const auto at = [&](int i, int j) { return x[static_cast<std::size_t>(i * m + j)]; };
  const double rest = 1 - at(r, c);
  if (rest < 1e-6) return {};
  std::vector<double> start;
  start.reserve(static_cast<std::size_t>((m - 1) * (m - 1)));
  for (int i = 0; i < m; ++i) {
    if (i == r) continue;
    for (int j = 0; j < m; ++j) {
      if (j != c) start.push_back(at(i, j) + at(i, c) * at(r, j) / rest);
    }
  }
  return start;
}

}  // namespace tolvane
