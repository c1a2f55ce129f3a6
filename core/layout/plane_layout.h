// Points in the plane for the positions of a placement problem, found from the distances alone,
// and the distances of positions laid out on a rectangular grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "problem/result.h"

namespace tolvane {

struct TPlanePoint {
  double X = 0;
  double Y = 0;
};

// How the distance between two grid positions is measured: along the grid lines (Manhattan) or
// in a straight line (Euclidean).
enum class TGridMeasure { Manhattan, Euclidean };

// A distance matrix recognised as that of a rows x columns grid: position k (from 0) sits in
// row Cells[k].Row and column Cells[k].Col, and each distance is Factor times the grid distance
// (rounded to a whole number for the straight-line measure).
struct TGridMatch {
  struct TCell {
    int Row = 0;
    int Col = 0;
  };
  int Rows = 0;
  int Cols = 0;
  TGridMeasure Measure = TGridMeasure::Manhattan;
  double Factor = 0;
  std::vector<TCell> Cells;
};

// Normalised stress above which a drawing is said to be only approximate: Kruskal's "poor".
// Positions that do lie in a plane stay well below it even when measured along grid lines,
// which no straight-line picture matches exactly (Manhattan grids of 2 x 3 .. 7 x 7 give 0.12 ..
// 0.16, scattered points 0.07 .. 0.11; straight-line distances rounded to whole numbers 0.005);
// distances of no plane lie above it (all equal: 0.26 at 4 positions, 0.4 .. 0.7 from 6 on;
// random: 0.3 .. 0.54; points in a cube: 0.18 .. 0.21 from 20 on, the borderline case).
inline constexpr double MaxPlaneStress = 0.2;

struct TPlaneLayout {
  // One point per position, in the units of the distances.
  std::vector<TPlanePoint> Points;
  // Set when the distances are exactly those of a grid; then Points are its cells.
  std::optional<TGridMatch> Grid;
  // Normalised stress of the drawn distances against the given ones (0 for a recognised grid):
  // sqrt(sum (a * d_ij - D_ij)^2 / sum D_ij^2) over pairs i < j, with the best common factor a.
  double Stress = 0;
  // False when no plane picture fits the distances well (Stress above MaxPlaneStress, or all
  // distances 0, when the points are spread on a circle only to be seen).
  bool FitsPlane = true;
};

// Classical multidimensional scaling of the n x n row-major distances (D and its transpose
// averaged, the diagonal ignored): the double-centred matrix of squared distances, and the
// points from its two leading eigenvectors. Each axis's sign is chosen so that the first
// position not at the origin on that axis has a non-negative coordinate.
std::vector<TPlanePoint> ScalePositions(int n, const std::vector<std::int64_t>& distances);

// The grid whose distances D is, up to a common factor, if any. Every factorisation rows x
// columns of n is tried with the positions numbered row by row; failing that, positions may
// be numbered in any order (column by column, in a snake, at random), found from two corners.
std::optional<TGridMatch> RecogniseGrid(int n, const std::vector<std::int64_t>& distances);

// Normalised stress of points against the distances (see TPlaneLayout::Stress).
double PlaneStress(int n, const std::vector<std::int64_t>& distances,
                   const std::vector<TPlanePoint>& points);

// The points to draw the positions at: the recognised grid's cells (spaced by its factor), or
// the scaling's points with their stress.
TPlaneLayout LayOutPositions(int n, const std::vector<std::int64_t>& distances);

enum class TGridFault {
  Size,      // rows or columns below 1, or rows x columns not 3 .. 50
  Spacing,   // spacing below 1
  Distance,  // a distance above 65535
};

// A grid of positions the program can take: 3 <= rows * columns <= 50, spacing >= 1 and every
// distance at most 65535. Only CheckGridPositions makes one.
class TPositionGrid {
 public:
  int Rows() const { return Rows_; }
  int Cols() const { return Cols_; }
  int Spacing() const { return Spacing_; }
  TGridMeasure Measure() const { return Measure_; }

 private:
  friend TResult<TPositionGrid, TGridFault> CheckGridPositions(int rows, int cols, int spacing,
                                                               TGridMeasure measure);
  TPositionGrid(int rows, int cols, int spacing, TGridMeasure measure)
      : Rows_(rows), Cols_(cols), Spacing_(spacing), Measure_(measure) {}

  int Rows_;
  int Cols_;
  int Spacing_;
  TGridMeasure Measure_;
};

// The grid, or what is wrong with it for the program.
TResult<TPositionGrid, TGridFault> CheckGridPositions(int rows, int cols, int spacing,
                                                      TGridMeasure measure);

// The (rows * columns)^2 row-major distances of grid's positions numbered row by row,
// neighbours spacing apart; straight-line distances are rounded to whole numbers, halves up.
std::vector<std::int64_t> GridDistances(const TPositionGrid& grid);

}  // namespace tolvane
