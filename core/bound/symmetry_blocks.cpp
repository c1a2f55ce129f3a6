#include "bound/symmetry_blocks.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "problem/qap_symmetry.h"

namespace tolvane {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

std::size_t Idx(Index i) { return static_cast<std::size_t>(i); }

class TUnion {
 public:
  explicit TUnion(Index count) : parent_(Idx(count)) {
    std::iota(parent_.begin(), parent_.end(), Index{0});
  }
  Index Find(Index x) {
    while (parent_[Idx(x)] != x) {
      parent_[Idx(x)] = parent_[Idx(parent_[Idx(x)])];
      x = parent_[Idx(x)];
    }
    return x;
  }
  void Unite(Index x, Index y) {
    x = Find(x);
    y = Find(y);
    if (x != y) parent_[Idx(std::max(x, y))] = std::min(x, y);
  }

 private:
  std::vector<Index> parent_;
};

TSymmetryBlocks OneBlock(int m) {
  TSymmetryBlocks blocks;
  blocks.Basis = MatrixXd::Identity(m - 1, m - 1);
  blocks.Starts = {0, m - 1};
  blocks.Trivial = 0;
  return blocks;
}

// Random elements of the two algebras the blocks must reduce, on the face (V^T X V): a
// symmetric element of the centraliser (constant on each orbital, the orbits of the group on
// pairs), and a combination of the permutations.
class TRandomElements {
 public:
  TRandomElements(const std::vector<std::vector<int>>& permutations, int m)
      : permutations_(permutations), m_(m), v_(BasisOrthogonalToOnes(m)), orbital_(Index(m) * m) {
    for (const std::vector<int>& p : permutations) {
      for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
          orbital_.Unite(Index(i) * m + j, Index(p[Idx(i)]) * m + p[Idx(j)]);
        }
      }
    }
  }

  MatrixXd Centraliser() {
    std::vector<double> coefficient(Idx(Index(m_) * m_));
    for (double& c : coefficient) c = Draw();
    MatrixXd x(m_, m_);
    for (int i = 0; i < m_; ++i) {
      for (int j = 0; j < m_; ++j) {
        x(i, j) = coefficient[Idx(orbital_.Find(Index(i) * m_ + j))] +
                  coefficient[Idx(orbital_.Find(Index(j) * m_ + i))];
      }
    }
    return v_.transpose() * x * v_;
  }

  MatrixXd GroupSum() {
    MatrixXd x = MatrixXd::Zero(m_, m_);
    for (const std::vector<int>& p : permutations_) {
      const double weight = Draw();
      for (int i = 0; i < m_; ++i) x(p[Idx(i)], i) += weight;
    }
    return v_.transpose() * x * v_;
  }

  const MatrixXd& Face() const { return v_; }

 private:
  double Draw() { return std::uniform_real_distribution<double>(0.5, 1.5)(random_); }

  const std::vector<std::vector<int>>& permutations_;
  int m_;
  MatrixXd v_;
  TUnion orbital_;
  std::mt19937_64 random_{20100101};  // fixed: the same problem gets the same blocks and bound
};

// The Frobenius norm of the part of basis^T x basis outside the blocks that part gives.
double OffBlocks(const MatrixXd& basis, const std::vector<Index>& part, const MatrixXd& x) {
  const MatrixXd t = basis.transpose() * x * basis;
  double sum = 0;
  for (Index k = 0; k < t.cols(); ++k) {
    for (Index i = 0; i < t.rows(); ++i) {
      if (part[Idx(i)] != part[Idx(k)]) sum += t(i, k) * t(i, k);
    }
  }
  return std::sqrt(sum);
}

constexpr double kCoupled = 1e-7;  // of an element's norm: the blocks it joins or must not

}  // namespace

TSymmetryBlocks FindSymmetryBlocks(const std::vector<std::vector<int>>& permutations, int m) {
  if (permutations.empty() || m < 3) return OneBlock(m);
  TRandomElements random(permutations, m);
  // The eigenspaces of a generic centraliser element are irreducible subspaces (or sums of
  // them where two eigenvalues meet); the subspaces that another centraliser element or the
  // permutations connect belong to one isotypic component.
  const Eigen::SelfAdjointEigenSolver<MatrixXd> split(random.Centraliser());
  if (split.info() != Eigen::Success) return OneBlock(m);
  const VectorXd& values = split.eigenvalues();
  const Index q = m - 1;
  const double close = 1e-8 * std::max(1.0, values.cwiseAbs().maxCoeff());
  TUnion joined(q);
  for (Index k = 1; k < q; ++k) {
    if (values[k] - values[k - 1] <= close) joined.Unite(k - 1, k);
  }
  const MatrixXd& vectors = split.eigenvectors();
  for (const MatrixXd& x : {random.Centraliser(), random.GroupSum()}) {
    const MatrixXd t = vectors.transpose() * x * vectors;
    const double coupled = kCoupled * x.norm();
    // Sum the squares per pair of eigenspaces, then join the pairs above the threshold.
    std::vector<Index> space(Idx(q));
    for (Index k = 0; k < q; ++k) space[Idx(k)] = joined.Find(k);
    MatrixXd weight = MatrixXd::Zero(q, q);
    for (Index k = 0; k < q; ++k) {
      for (Index i = 0; i < q; ++i) weight(space[Idx(i)], space[Idx(k)]) += t(i, k) * t(i, k);
    }
    for (Index k = 0; k < q; ++k) {
      for (Index i = 0; i < q; ++i) {
        if (i != k && std::sqrt(weight(i, k)) > coupled) joined.Unite(i, k);
      }
    }
  }
  // The columns block by block, the blocks in the order of their first eigenvector.
  std::vector<Index> order(Idx(q)), part(Idx(q));
  std::iota(order.begin(), order.end(), Index{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](Index x, Index y) { return joined.Find(x) < joined.Find(y); });
  TSymmetryBlocks blocks;
  blocks.Basis.resize(q, q);
  for (Index k = 0; k < q; ++k) {
    blocks.Basis.col(k) = vectors.col(order[Idx(k)]);
    if (k == 0 || joined.Find(order[Idx(k)]) != joined.Find(order[Idx(k - 1)])) {
      blocks.Starts.push_back(k);
    }
    part[Idx(k)] = static_cast<Index>(blocks.Starts.size()) - 1;
  }
  blocks.Starts.push_back(q);
  if (blocks.Count() == 1) return OneBlock(m);
  // Fresh elements of both algebras must stay within the blocks.
  for (const MatrixXd& x : {random.Centraliser(), random.GroupSum()}) {
    if (OffBlocks(blocks.Basis, part, x) > kCoupled * x.norm()) return OneBlock(m);
  }
  // The fixed vectors: the indicator of an orbit, less its mean, on the face.
  TUnion orbit(m);
  for (const std::vector<int>& p : permutations) {
    for (int i = 0; i < m; ++i) orbit.Unite(i, p[Idx(i)]);
  }
  VectorXd indicator = VectorXd::Zero(m);
  for (int i = 0; i < m; ++i) indicator[i] = orbit.Find(i) == 0 ? 1.0 : 0.0;
  const VectorXd fixed = blocks.Basis.transpose() * (random.Face().transpose() * indicator);
  if (fixed.norm() < 1e-6) {
    blocks.Trivial = -1;
    return blocks;
  }
  Index best = 0;
  double bestNorm = -1;
  for (int b = 0; b < blocks.Count(); ++b) {
    const Index start = blocks.Starts[Idx(b)], size = blocks.Starts[Idx(b) + 1] - start;
    const double norm = fixed.segment(start, size).norm();
    if (norm > bestNorm) {
      bestNorm = norm;
      best = b;
    }
  }
  blocks.Trivial = static_cast<int>(best);
  if (std::sqrt(std::max(0.0, fixed.squaredNorm() - bestNorm * bestNorm)) >
      kCoupled * fixed.norm()) {
    return OneBlock(m);
  }
  return blocks;
}

TReducedSymmetries FindReducedSymmetries(const TQapWorkForm& form, const TReducedProblem& reduced) {
  const int m = reduced.Size, n = form.Size;
  TReducedSymmetries found;
  if (m < 3) return found;
  const auto side = [&](const std::vector<std::int64_t>& full, const std::vector<int>& free,
                        bool elements, std::vector<std::vector<int>>& out) {
    std::vector<std::int64_t> matrix(Idx(Index(m) * m));
    for (int r = 0; r < m; ++r) {
      for (int s = 0; s < m; ++s) {
        matrix[Idx(Index(r) * m + s)] =
            r == s ? 0 : full[Idx(Index(free[Idx(r)]) * n + free[Idx(s)])];
      }
    }
    const TQapSymmetry symmetry(matrix, m);
    std::vector<std::vector<int>> candidates;
    const std::vector<std::int16_t>& images = symmetry.Automorphisms();
    for (std::size_t a = 0; a < symmetry.AutomorphismCount(); ++a) {
      candidates.emplace_back(images.begin() + static_cast<std::ptrdiff_t>(a * Idx(m)),
                              images.begin() + static_cast<std::ptrdiff_t>((a + 1) * Idx(m)));
    }
    // Each twin's exchange with its class's least member: together they generate every
    // permutation of the class.
    const std::vector<int>& twins = symmetry.TwinClasses();
    for (int x = 0; x < m; ++x) {
      const int first = twins[Idx(x)];
      if (first == x) continue;
      std::vector<int> exchange(Idx(m));
      std::iota(exchange.begin(), exchange.end(), 0);
      std::swap(exchange[Idx(first)], exchange[Idx(x)]);
      candidates.push_back(std::move(exchange));
    }
    // Only those that keep every linear cost (diagonal terms and the cost with pinned ones).
    const auto linear = [&](int r, int c) { return reduced.Linear[Idx(Index(r) * m + c)]; };
    for (std::vector<int>& p : candidates) {
      bool keeps = true;
      for (int r = 0; r < m && keeps; ++r) {
        for (int c = 0; c < m && keeps; ++c) {
          keeps = elements ? linear(p[Idx(r)], c) == linear(r, c)
                           : linear(r, p[Idx(c)]) == linear(r, c);
        }
      }
      if (keeps) out.push_back(std::move(p));
    }
  };
  side(form.A, reduced.Elements, true, found.Elements);
  side(form.B, reduced.Positions, false, found.Positions);
  return found;
}

}  // namespace tolvane
