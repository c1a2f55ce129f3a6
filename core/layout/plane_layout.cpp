/*
 * Places n positions in the plane from their distance matrix alone, and builds such a matrix from
 * a grid. LayOutPositions first asks RecogniseGrid for an exact grid, falls back to a circle when
 * all distances are zero, and otherwise scales the distances to two axes and measures the misfit.
 * In the other direction CheckGridPositions limits the grid before GridDistances fills the matrix.
 * Matrices are stored row by row.
 */
#include "layout/plane_layout.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tolvane {

namespace {

using TDistances = std::vector<std::int64_t>;

std::size_t At(int n, int i, int j) {
  return static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j);
}

void CheckSize(int n, const TDistances& distances) {
  if (n < 0 || distances.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
    throw std::invalid_argument("distance matrix of " + std::to_string(distances.size()) +
                                " entries for " + std::to_string(n) + " positions");
  }
}

// D and its transpose averaged.
double Symmetric(int n, const TDistances& d, int i, int j) {
  return 0.5 * (static_cast<double>(d[At(n, i, j)]) + static_cast<double>(d[At(n, j, i)]));
}

double GridDistance(TGridMeasure measure, const TGridMatch::TCell& a, const TGridMatch::TCell& b) {
  const double rows = std::abs(a.Row - b.Row);
  const double cols = std::abs(a.Col - b.Col);
  return measure == TGridMeasure::Manhattan ? rows + cols : std::sqrt(rows * rows + cols * cols);
}

// True when the cells are each cell of the grid once and D is factor times their distances
// (within rounding to whole numbers for straight lines).
bool MatchesGrid(int n, const TDistances& d, const TGridMatch& grid) {
  // Needs Rows * Cols to equal n, as the shapes in RecogniseGrid do: n cells inside the grid
  // without repeats then cover it. Only pairs i < j are compared, because RecogniseGrid has
  // already checked symmetry and the zero diagonal.
  std::vector<char> taken(static_cast<std::size_t>(n), 0);
  for (const TGridMatch::TCell& cell : grid.Cells) {
    if (cell.Row < 0 || cell.Row >= grid.Rows || cell.Col < 0 || cell.Col >= grid.Cols) {
      return false;
    }
    char& slot = taken[static_cast<std::size_t>(cell.Row * grid.Cols + cell.Col)];
    if (slot != 0) return false;
    slot = 1;
  }
  // Rounding to whole numbers moves a straight-line distance by up to 0.5; Manhattan distances are
  // whole multiples of the factor. The 1e-9 absorbs floating-point error.
  const double tolerance = grid.Measure == TGridMeasure::Manhattan ? 1e-9 : 0.5 + 1e-9;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double expected =
          grid.Factor * GridDistance(grid.Measure, grid.Cells[static_cast<std::size_t>(i)],
                                     grid.Cells[static_cast<std::size_t>(j)]);
      if (std::abs(static_cast<double>(d[At(n, i, j)]) - expected) > tolerance) return false;
    }
  }
  return true;
}

// Cells of the positions from their distances to corner p, at (0, 0), and corner q, at
// (0, cols - 1); nothing when they do not come out as whole cells.
std::optional<std::vector<TGridMatch::TCell>> CellsFromCorners(int n, const TDistances& d,
                                                               const TGridMatch& shape, int p,
                                                               int q) {
  std::vector<TGridMatch::TCell> cells(static_cast<std::size_t>(n));
  const double width = shape.Cols - 1;
  for (int k = 0; k < n; ++k) {
    const double a = static_cast<double>(d[At(n, p, k)]) / shape.Factor;
    const double b = static_cast<double>(d[At(n, q, k)]) / shape.Factor;
    double row = 0;
    double col = 0;
    // A single column has width 0 and p equal to q, so the distance to p is the row; the
    // straight-line formula would divide by zero.
    if (shape.Cols == 1) {
      row = a;
    } else if (shape.Measure == TGridMeasure::Manhattan) {
      // In cells, a = row + col and b = row + width - col. With four columns, cell (2, 1) has a =
      // 3 and b = 4, so row is (3 + 4 - 3) / 2 = 2 and col is (3 - 4 + 3) / 2 = 1.
      row = (a + b - width) / 2;
      col = (a - b + width) / 2;
    } else {
      // Subtracting the squares removes row: the same cell has squares 5 and 8, so col is ((5 - 8)
      // / 3 + 3) / 2 = 1 and row is sqrt(5 - 1) = 2. Rounded distances can push that difference
      // below 0, hence the max.
      col = ((a * a - b * b) / width + width) / 2;
      row = std::sqrt(std::max(0.0, a * a - std::round(col) * std::round(col)));
    }
    const double roundedRow = std::round(row);
    const double roundedCol = std::round(col);
    if (std::abs(row - roundedRow) > 0.25 || std::abs(col - roundedCol) > 0.25) return {};
    cells[static_cast<std::size_t>(k)] = {static_cast<int>(roundedRow),
                                          static_cast<int>(roundedCol)};
  }
  return cells;
}

}  // namespace

// Classical multidimensional scaling. Two positions 4 apart give B = [[4, -4], [-4, 4]], whose
// leading eigenvalue 8 puts them at X = 2 and X = -2. Fewer than two positions return early, since
// two eigenvectors are needed.
std::vector<TPlanePoint> ScalePositions(int n, const TDistances& distances) {
  CheckSize(n, distances);
  std::vector<TPlanePoint> points(static_cast<std::size_t>(n));
  if (n < 2) return points;
  Eigen::MatrixXd b(n, n);
  for (int i = 0; i < n; ++i) {
    b(i, i) = 0;
    for (int j = i + 1; j < n; ++j) {
      const double s = Symmetric(n, distances, i, j);
      b(i, j) = b(j, i) = s * s;
    }
  }
  // Double centring: B = -1/2 J S J with J = I - 11'/n.
  const Eigen::VectorXd means = b.rowwise().mean();
  // means is a VectorXd and so holds values; an unevaluated Eigen expression would read b while
  // the loop overwrites it. As b is symmetric, its row means are also its column means.
  const double grandMean = means.mean();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) b(i, j) = -0.5 * (b(i, j) - means(i) - means(j) + grandMean);
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(b);
  if (solver.info() != Eigen::Success) {
    throw std::runtime_error("the eigen-decomposition of the distances did not converge");
  }
  // Eigenvalues come in ascending order: the leading two are the last.
  for (int axis = 0; axis < 2; ++axis) {
    const int column = n - 1 - axis;
    // Distances that no Euclidean space can hold give negative eigenvalues; such an axis is
    // flattened to 0 instead of yielding NaN.
    const double scale = std::sqrt(std::max(0.0, solver.eigenvalues()(column)));
    Eigen::VectorXd v = solver.eigenvectors().col(column) * scale;
    // An eigenvector's sign is arbitrary; making the first coordinate that is clearly not zero
    // positive settles which way round the drawing lies.
    for (int k = 0; k < n; ++k) {
      if (std::abs(v(k)) > 1e-9 * (1 + scale)) {
        if (v(k) < 0) v = -v;
        break;
      }
    }
    for (int k = 0; k < n; ++k) {
      (axis == 0 ? points[static_cast<std::size_t>(k)].X : points[static_cast<std::size_t>(k)].Y) =
          v(k);
    }
  }
  return points;
}

std::optional<TGridMatch> RecogniseGrid(int n, const TDistances& d) {
  CheckSize(n, d);
  if (n < 2) return {};
  std::int64_t factor = 0;
  for (int i = 0; i < n; ++i) {
    if (d[At(n, i, i)] != 0) return {};
    for (int j = i + 1; j < n; ++j) {
      const std::int64_t value = d[At(n, i, j)];
      if (value != d[At(n, j, i)] || value < 0) return {};
      // Neighbouring cells are the closest in a grid, so the smallest positive distance is its
      // unit.
      if (value > 0 && (factor == 0 || value < factor)) factor = value;
    }
  }
  if (factor == 0) return {};

  std::vector<TGridMatch> shapes;
  // Only divisors of n fill a grid exactly: 12 gives six shapes, each with both measures. One row
  // and Manhattan come first, so evenly spaced positions on a line are reported that way.
  for (int rows = 1; rows <= n; ++rows) {
    if (n % rows != 0) continue;
    for (TGridMeasure measure : {TGridMeasure::Manhattan, TGridMeasure::Euclidean}) {
      shapes.push_back({rows, n / rows, measure, static_cast<double>(factor), {}});
    }
  }
  // Numbered row by row.
  for (TGridMatch shape : shapes) {
    for (int k = 0; k < n; ++k) shape.Cells.push_back({k / shape.Cols, k % shape.Cols});
    if (MatchesGrid(n, d, shape)) return shape;
  }
  // Any numbering: the two ends of a longest distance are opposite corners of the grid; call
  // one of them (0, 0) and try every position as the corner at the end of its row.
  int p = 0;
  std::int64_t longest = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (d[At(n, i, j)] > longest) {
        longest = d[At(n, i, j)];
        p = i;
      }
    }
  }
  for (TGridMatch shape : shapes) {
    for (int q = 0; q < n; ++q) {
      // With one column the corner at the end of the row is p itself; with more it must be another
      // position.
      if ((q == p) != (shape.Cols == 1)) continue;
      if (shape.Cols > 1) {
        const double side = static_cast<double>(d[At(n, p, q)]);
        if (std::abs(side - shape.Factor * (shape.Cols - 1)) > 0.5 + 1e-9) continue;
      }
      std::optional<std::vector<TGridMatch::TCell>> cells = CellsFromCorners(n, d, shape, p, q);
      if (!cells) continue;
      shape.Cells = std::move(*cells);
      if (MatchesGrid(n, d, shape)) return shape;
    }
  }
  return {};
}

// The error left after the best common scaling, relative to the given distances; 0 is an exact
// fit. Drawn lengths 1, 1, 2 for given 2, 2, 2 have factor 8 / 6, residual 12 / 9 and stress 1 /
// 3. points must hold n entries.
double PlaneStress(int n, const TDistances& distances, const std::vector<TPlanePoint>& points) {
  CheckSize(n, distances);
  double drawnGiven = 0;
  double drawnSquares = 0;
  double givenSquares = 0;
  std::vector<double> drawn;
  drawn.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) / 2);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const TPlanePoint& a = points[static_cast<std::size_t>(i)];
      const TPlanePoint& b = points[static_cast<std::size_t>(j)];
      const double length = std::hypot(a.X - b.X, a.Y - b.Y);
      const double given = Symmetric(n, distances, i, j);
      drawn.push_back(length);
      drawnGiven += length * given;
      drawnSquares += length * length;
      givenSquares += given * given;
    }
  }
  // With nothing given there is nothing to miss; with all points on one spot everything is missed,
  // and the factor would divide by zero.
  if (givenSquares == 0) return 0;
  if (drawnSquares == 0) return 1;
  const double factor = drawnGiven / drawnSquares;
  double residual = 0;
  std::size_t pair = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double error = factor * drawn[pair++] - Symmetric(n, distances, i, j);
      residual += error * error;
    }
  }
  return std::sqrt(residual / givenSquares);
}

TPlaneLayout LayOutPositions(int n, const TDistances& distances) {
  TPlaneLayout layout;
  layout.Grid = RecogniseGrid(n, distances);
  if (layout.Grid) {
    for (const TGridMatch::TCell& cell : layout.Grid->Cells) {
      layout.Points.push_back({cell.Col * layout.Grid->Factor, cell.Row * layout.Grid->Factor});
    }
    return layout;
  }
  const bool allZero =
      std::all_of(distances.begin(), distances.end(), [](std::int64_t v) { return v == 0; });
  if (allZero) {
    // Nothing to go by: a circle shows every position, and the note says it means nothing.
    for (int k = 0; k < n; ++k) {
      const double angle = 2 * std::numbers::pi * k / std::max(1, n) - std::numbers::pi / 2;
      layout.Points.push_back({std::cos(angle), std::sin(angle)});
    }
    layout.FitsPlane = n < 2;
    return layout;
  }
  layout.Points = ScalePositions(n, distances);
  layout.Stress = PlaneStress(n, distances, layout.Points);
  layout.FitsPlane = layout.Stress <= MaxPlaneStress;
  return layout;
}

namespace {

// Opposite corners are the farthest apart and the rounding is that of GridDistances, so this is
// the largest entry the matrix will get.
std::int64_t GridMaxDistance(int rows, int cols, std::int64_t spacing, TGridMeasure measure) {
  const TGridMatch::TCell corner{rows - 1, cols - 1};
  return static_cast<std::int64_t>(
      std::floor(static_cast<double>(spacing) * GridDistance(measure, {0, 0}, corner) + 0.5));
}

}  // namespace

TResult<TPositionGrid, TGridFault> CheckGridPositions(int rows, int cols, int spacing,
                                                      TGridMeasure measure) {
  if (rows < 1 || cols < 1) return {TGridFault::Size, "rows and columns must be at least 1"};
  // Each side is limited before rows * cols is evaluated, so the product cannot overflow.
  if (rows > 50 || cols > 50 || rows * cols < 3 || rows * cols > 50) {
    return {TGridFault::Size, "rows x columns must be 3 .. 50, not " + std::to_string(rows) +
                                  " x " + std::to_string(cols)};
  }
  if (spacing < 1) return {TGridFault::Spacing, "spacing must be at least 1"};
  // A 5 x 10 Manhattan grid spans 4 + 9 = 13 steps: spacing 5041 gives 65533 and passes, 5042
  // gives 65546 and is refused.
  if (GridMaxDistance(rows, cols, spacing, measure) > 65535) {
    return {TGridFault::Distance,
            "spacing " + std::to_string(spacing) + " makes distances above 65535"};
  }
  return TPositionGrid(rows, cols, spacing, measure);
}

// Positions are numbered row by row and halves round up: in a 2 x 3 grid with spacing 10, the
// straight line from position 0 to 4 is 14.14 and is stored as 14. The 0.5 tolerance in
// MatchesGrid fits this rounding.
std::vector<std::int64_t> GridDistances(const TPositionGrid& grid) {
  const int cols = grid.Cols();
  const int n = grid.Rows() * cols;
  std::vector<std::int64_t> distances(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double exact =
          grid.Spacing() * GridDistance(grid.Measure(), {i / cols, i % cols}, {j / cols, j % cols});
      distances[At(n, i, j)] = static_cast<std::int64_t>(std::floor(exact + 0.5));
    }
  }
  return distances;
}

}  // namespace tolvane
