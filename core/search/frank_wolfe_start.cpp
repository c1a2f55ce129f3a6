// The descent keeps the relaxed solution X (over the free elements and positions) as the
// barycenter J/m and the steps' vertices with their weights, and the gradient G at X as one
// dense m x m matrix. Both are linear in X: a step X <- (1 - a) X + a Q updates G by the
// gradient at the vertex Q, a placement, which the sparse rows give cheaply. The objective along
// a step is a quadratic in a whose terms come from scalars kept beside X:
//   l = <L, X>, the part linear in X (pairs of a free and a pinned element), and
//   q = <C X D^T, X> over the free elements only, so that f(X) = f(pins) + l + q, and
//   <G, X> = l + 2q; for a vertex Q, <L, Q> and q(Q) follow from its exact objective.
#include "search/frank_wolfe_start.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <string>

#include "problem/qap_work_form.h"
#include "search/linear_assignment.h"

namespace tolvane {

namespace {

std::size_t Z(int value) { return static_cast<std::size_t>(value); }

// The non-zeros of a row-major n x n matrix by rows (or, transposed, by columns).
struct TSparseRows {
  std::vector<std::size_t> Begin;
  std::vector<int> Index;
  std::vector<std::int64_t> Value;

  TSparseRows(const std::vector<std::int64_t>& matrix, int n, bool transposed) {
    Begin.assign(Z(n) + 1, 0);
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        const std::int64_t value =
            transposed ? matrix[Z(c) * Z(n) + Z(r)] : matrix[Z(r) * Z(n) + Z(c)];
        if (value == 0) continue;
        Index.push_back(c);
        Value.push_back(value);
      }
      Begin[Z(r) + 1] = Index.size();
    }
  }
};

bool Symmetric(const std::vector<std::int64_t>& matrix, int n) {
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (matrix[Z(i) * Z(n) + Z(j)] != matrix[Z(j) * Z(n) + Z(i)]) return false;
    }
  }
  return true;
}

class TFrankWolfe {
 public:
  TFrankWolfe(const TQapInstance& instance, const TFrankWolfeOptions& options, TRunControl& run)
      : instance_(instance),
        options_(options),
        run_(run),
        n_(instance.Size),
        rowsC_(instance.Connections, n_, false),
        rowsD_(instance.Distances, n_, false),
        columnsD_(instance.Distances, n_, true),
        symmetric_(Symmetric(instance.Connections, n_) && Symmetric(instance.Distances, n_)) {
    if (!symmetric_) columnsC_.emplace(instance.Connections, n_, true);
    pinned_ = PinnedPositions(options.Fixed, n_);
    std::vector<char> positionTaken(Z(n_), 0);
    for (int i = 0; i < n_; ++i) {
      if (pinned_[Z(i)] >= 0) {
        positionTaken[Z(pinned_[Z(i)])] = 1;
      } else {
        freeElements_.push_back(i);
      }
    }
    for (int k = 0; k < n_; ++k) {
      if (positionTaken[Z(k)] == 0) freePositions_.push_back(k);
    }
    m_ = static_cast<int>(freeElements_.size());
  }

  TFrankWolfeResult Run(const std::vector<int>& fallback) {
    const double began = run_.Elapsed();
    TFrankWolfeResult result;
    result.Placement = WithFixedPairs(fallback, options_.Fixed);
    result.Objective = Objective(result.Placement);
    if (m_ >= 2 && !Ended()) Descend(result);
    result.Cancelled = ended_;
    result.Seconds = run_.Elapsed() - began;
    return result;
  }

 private:
  bool Ended() {
    if (run_.ReportDue()) {
      TRunProgress progress;
      progress.BestObjective = best_;
      run_.Report(progress);
    }
    if (run_.ShouldEnd()) ended_ = true;
    return ended_;
  }

  std::int64_t Objective(const std::vector<int>& placement) const {
    std::int64_t sum = 0;
    for (int i = 0; i < n_; ++i) {
      const std::size_t row = Z(placement[Z(i)]) * Z(n_);
      for (std::size_t e = rowsC_.Begin[Z(i)]; e < rowsC_.Begin[Z(i) + 1]; ++e) {
        sum += rowsC_.Value[e] * instance_.Distances[row + Z(placement[Z(rowsC_.Index[e])])];
      }
    }
    return sum;
  }

  // sum of C[i][j] * D[p[i]][p[j]] over the free elements i and j.
  std::int64_t FreeObjective(const std::vector<int>& placement) const {
    std::int64_t sum = 0;
    for (const int i : freeElements_) {
      const std::size_t row = Z(placement[Z(i)]) * Z(n_);
      for (std::size_t e = rowsC_.Begin[Z(i)]; e < rowsC_.Begin[Z(i) + 1]; ++e) {
        const int j = rowsC_.Index[e];
        if (pinned_[Z(j)] >= 0) continue;
        sum += rowsC_.Value[e] * instance_.Distances[row + Z(placement[Z(j)])];
      }
    }
    return sum;
  }

  // Adds row i of C P D^T + C^T P D to out (n entries) for the partial placement position
  // (-1: an element left out): for C[i][j] != 0, C[i][j] times column position[j] of D, and
  // for C[j][i] != 0, C[j][i] times row position[j] of D. With C and D symmetric the two halves
  // are equal, and the first is added twice.
  void AddGradientRow(int i, const std::vector<int>& position, std::vector<double>& out) const {
    const double twice = symmetric_ ? 2.0 : 1.0;
    for (std::size_t e = rowsC_.Begin[Z(i)]; e < rowsC_.Begin[Z(i) + 1]; ++e) {
      const int k = position[Z(rowsC_.Index[e])];
      if (k < 0) continue;
      const double c = twice * static_cast<double>(rowsC_.Value[e]);
      for (std::size_t f = columnsD_.Begin[Z(k)]; f < columnsD_.Begin[Z(k) + 1]; ++f) {
        out[Z(columnsD_.Index[f])] += c * static_cast<double>(columnsD_.Value[f]);
      }
    }
    if (symmetric_) return;
    const TSparseRows& columnsC = *columnsC_;
    for (std::size_t e = columnsC.Begin[Z(i)]; e < columnsC.Begin[Z(i) + 1]; ++e) {
      const int k = position[Z(columnsC.Index[e])];
      if (k < 0) continue;
      const double c = static_cast<double>(columnsC.Value[e]);
      for (std::size_t f = rowsD_.Begin[Z(k)]; f < rowsD_.Begin[Z(k) + 1]; ++f) {
        out[Z(rowsD_.Index[f])] += c * static_cast<double>(rowsD_.Value[f]);
      }
    }
  }

  double& G(int a, int b) { return gradient_[Z(a) * Z(m_) + Z(b)]; }

  // G at the barycenter: L (the pins' part) plus the rank-two gradient of the free part at J/m.
  // Sets l and q there. False when the run ended first.
  bool StartAtBarycenter() {
    gradient_.assign(Z(m_) * Z(m_), 0.0);
    std::vector<double> rowC(Z(n_), 0), columnC(Z(n_), 0), rowD(Z(n_), 0), columnD(Z(n_), 0);
    double freeC = 0, freeD = 0;
    for (const int i : freeElements_) {
      for (const int j : freeElements_) {
        const auto c = static_cast<double>(instance_.C(i, j));
        rowC[Z(i)] += c;
        columnC[Z(j)] += c;
        freeC += c;
      }
    }
    for (const int k : freePositions_) {
      for (const int l : freePositions_) {
        const auto d = static_cast<double>(instance_.D(k, l));
        rowD[Z(k)] += d;
        columnD[Z(l)] += d;
        freeD += d;
      }
    }
    const double m = static_cast<double>(m_);
    std::vector<double> scratch(Z(n_), 0.0);
    double linear = 0;
    for (int a = 0; a < m_; ++a) {
      if (Ended()) return false;
      const int i = freeElements_[Z(a)];
      std::fill(scratch.begin(), scratch.end(), 0.0);
      if (!options_.Fixed.empty()) AddGradientRow(i, pinned_, scratch);
      for (int b = 0; b < m_; ++b) {
        const int k = freePositions_[Z(b)];
        linear += scratch[Z(k)];
        G(a, b) = scratch[Z(k)] + (rowC[Z(i)] * rowD[Z(k)] + columnC[Z(i)] * columnD[Z(k)]) / m;
      }
    }
    linear_ = linear / m;
    quadratic_ = freeC * freeD / (m * m);
    return true;
  }

  // Also leaves in potentials column potentials under which the pairing is tight and every
  // reduced cost of 2 r_C r_D^T / n non-negative (the matrix is Monge in the sorted orders, so
  // the neighbours' conditions carry the rest): the next step's assignment starts from them.
  void SortedPairing(std::vector<int>& column, std::vector<double>& potentials) const {
    const auto sums = [this](const std::vector<std::int64_t>& matrix) {
      std::vector<std::int64_t> sum(Z(n_), 0);
      for (int i = 0; i < n_; ++i) {
        for (int j = 0; j < n_; ++j) sum[Z(i)] += matrix[Z(i) * Z(n_) + Z(j)];
      }
      return sum;
    };
    const std::vector<std::int64_t> rowC = sums(instance_.Connections);
    const std::vector<std::int64_t> rowD = sums(instance_.Distances);
    std::vector<int> elements(Z(n_)), positions(Z(n_));
    std::iota(elements.begin(), elements.end(), 0);
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(elements.begin(), elements.end(),
                     [&](int x, int y) { return rowC[Z(x)] < rowC[Z(y)]; });
    std::stable_sort(positions.begin(), positions.end(),
                     [&](int x, int y) { return rowD[Z(x)] > rowD[Z(y)]; });
    column.assign(Z(n_), 0);
    for (int r = 0; r < n_; ++r) column[Z(elements[Z(r)])] = positions[Z(r)];
    const double scale = 2.0 / static_cast<double>(n_);
    potentials.assign(Z(n_), 0.0);
    for (int r = 0; r + 1 < n_; ++r) {
      const auto here = Z(positions[Z(r)]), next = Z(positions[Z(r) + 1]);
      potentials[next] = potentials[here] + scale * static_cast<double>(rowC[Z(elements[Z(r)])]) *
                                                static_cast<double>(rowD[next] - rowD[here]);
    }
  }

  void Descend(TFrankWolfeResult& result) {
    for (const auto& pair : options_.Fixed) {
      for (const auto& other : options_.Fixed) {
        pinnedObjective_ +=
            instance_.C(pair.Element, other.Element) * instance_.D(pair.Position, other.Position);
      }
    }
    best_ = result.Objective;
    if (!StartAtBarycenter()) return;
    result.StartObjective = static_cast<double>(pinnedObjective_) + linear_ + quadratic_;
    result.RelaxedObjective = result.StartObjective;
    const auto stop = [this] { return Ended(); };
    const double m = static_cast<double>(m_);
    double barycenterWeight = 1, squaredNorm = 1;  // ||X||^2 of J/m
    std::vector<std::vector<int>> vertices;        // column of each free row, per step
    std::vector<double> weights;
    std::vector<int> column, placement = result.Placement;
    std::vector<double> scratch(Z(n_), 0.0), potentials;
    const auto consider = [&](const std::vector<int>& columns, std::int64_t objective) {
      if (objective >= result.Objective) return;
      result.Objective = objective;
      best_ = objective;
      for (int a = 0; a < m_; ++a) {
        result.Placement[Z(freeElements_[Z(a)])] = freePositions_[Z(columns[Z(a)])];
      }
    };
    for (int step = 0; step < options_.MaxSteps; ++step) {
      if (step == 0 && symmetric_ && options_.Fixed.empty()) {
        // G at the barycenter is 2 r_C r_D^T / n (row sums): its least assignment pairs the
        // rows of C by growing sum with those of D by falling sum, where the assignment solver
        // would labour over a matrix of ties.
        SortedPairing(column, potentials);
      } else if (!assignment_.Solve(gradient_.data(), m_, Z(m_), step > 0, column, stop)) {
        return;
      }
      for (int a = 0; a < m_; ++a) {
        placement[Z(freeElements_[Z(a)])] = freePositions_[Z(column[Z(a)])];
      }
      const std::int64_t objective = Objective(placement);
      const auto freeObjective = static_cast<double>(FreeObjective(placement));
      const double linearAtVertex =
          static_cast<double>(objective - pinnedObjective_) - freeObjective;
      double alongGradient = 0;  // <G, Q>
      for (int a = 0; a < m_; ++a) alongGradient += G(a, column[Z(a)]);
      consider(column, objective);
      // f(X + a (Q - X)) = f(X) + a slope + a^2 curvature.
      const double quadraticAlong = alongGradient - linearAtVertex;  // <C X D^T + .., Q>
      const double slope = alongGradient - linear_ - 2 * quadratic_;
      const double curvature = freeObjective + quadratic_ - quadraticAlong;
      double a = 0;
      if (curvature > 0) {
        a = std::clamp(-slope / (2 * curvature), 0.0, 1.0);
      } else if (slope + curvature < 0) {
        a = 1;
      }
      ++result.Steps;
      if (a <= 0) {
        result.Converged = true;
        break;
      }
      // The change a ||Q - X|| measured as scipy's FAQ measures it, from the kept weights.
      double overlap = barycenterWeight;  // <Q, X>
      for (std::size_t v = 0; v < vertices.size(); ++v) {
        int same = 0;
        for (int r = 0; r < m_; ++r) same += vertices[v][Z(r)] == column[Z(r)] ? 1 : 0;
        overlap += weights[v] * same;
      }
      const double change = a * std::sqrt(std::max(0.0, m - 2 * overlap + squaredNorm));
      squaredNorm = (1 - a) * (1 - a) * squaredNorm + 2 * a * (1 - a) * overlap + a * a * m;
      linear_ += a * (linearAtVertex - linear_);
      quadratic_ += a * (quadraticAlong - 2 * quadratic_) + a * a * curvature;
      result.RelaxedObjective = static_cast<double>(pinnedObjective_) + linear_ + quadratic_;
      barycenterWeight *= 1 - a;
      for (double& weight : weights) weight *= 1 - a;
      vertices.push_back(column);
      weights.push_back(a);
      if (!potentials.empty()) {
        // The next gradient is (1 - a) times this one plus a sparser part: the sorted pairing's
        // potentials scaled alike are a far better start than none.
        for (double& potential : potentials) potential *= 1 - a;
        assignment_.StartFrom(std::move(potentials));
        potentials.clear();
      }
      const bool converged = change / std::sqrt(m) < options_.Tolerance;
      if (converged) {
        result.Converged = true;
        break;
      }
      if (step + 1 == options_.MaxSteps) break;
      // G <- (1 - a) G + a gradient at the vertex.
      for (int r = 0; r < m_; ++r) {
        if (r % 64 == 0 && Ended()) return;
        std::fill(scratch.begin(), scratch.end(), 0.0);
        AddGradientRow(freeElements_[Z(r)], placement, scratch);
        double* row = &G(r, 0);
        for (int b = 0; b < m_; ++b) {
          row[b] = (1 - a) * row[b] + a * scratch[Z(freePositions_[Z(b)])];
        }
      }
    }
    // The placement of largest overlap with X: least cost -X (its barycenter part is even).
    std::fill(gradient_.begin(), gradient_.end(), 0.0);
    for (std::size_t v = 0; v < vertices.size(); ++v) {
      for (int r = 0; r < m_; ++r) G(r, vertices[v][Z(r)]) -= weights[v];
    }
    if (!assignment_.Solve(gradient_.data(), m_, Z(m_), false, column, stop)) return;
    for (int a = 0; a < m_; ++a) {
      placement[Z(freeElements_[Z(a)])] = freePositions_[Z(column[Z(a)])];
    }
    consider(column, Objective(placement));
  }

  const TQapInstance& instance_;
  const TFrankWolfeOptions& options_;
  TRunControl& run_;
  int n_;
  TSparseRows rowsC_, rowsD_, columnsD_;
  std::optional<TSparseRows> columnsC_;
  bool symmetric_;
  std::vector<int> pinned_, freeElements_, freePositions_;
  int m_ = 0;
  std::vector<double> gradient_;
  TLinearAssignment assignment_;
  std::int64_t pinnedObjective_ = 0;
  double linear_ = 0, quadratic_ = 0;
  std::optional<std::int64_t> best_;
  bool ended_ = false;  // the run ended the descent before it finished
};

}  // namespace

TFrankWolfeRun FrankWolfeStart(const TQapInstance& instance, const std::vector<int>& fallback,
                               const TFrankWolfeOptions& options, TRunControl& run) {
  if (auto range = CheckQapRange(instance); !range) return range.Failure();
  if (!IsPlacement(instance, fallback)) {
    return {TProblemFault::NotAPlacement, "the starting placement is not a permutation of the " +
                                              std::to_string(instance.Size) + " positions"};
  }
  if (auto checked = CheckFixedPairs(options.Fixed, instance.Size); !checked) {
    return checked.Failure();
  }
  return TFrankWolfe(instance, options, run).Run(fallback);
}

}  // namespace tolvane
