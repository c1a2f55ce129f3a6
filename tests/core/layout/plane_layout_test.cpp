// Positions in the plane from distances: the scaling, grid recognition, the fit measure, and the
// distances of a grid of positions.
#include "layout/plane_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <random>
#include <string>

namespace tolvane {
namespace {

using TDistances = std::vector<std::int64_t>;

std::int64_t& Entry(TDistances& d, int n, int i, int j) {
  return d[static_cast<std::size_t>(i * n + j)];
}

double Drawn(const std::vector<TPlanePoint>& points, int i, int j) {
  const TPlanePoint& a = points[static_cast<std::size_t>(i)];
  const TPlanePoint& b = points[static_cast<std::size_t>(j)];
  return std::hypot(a.X - b.X, a.Y - b.Y);
}

// D with positions renumbered: new position k is old position order[k].
TDistances Renumbered(const TDistances& d, int n, const std::vector<int>& order) {
  TDistances result(d.size());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      result[static_cast<std::size_t>(i * n + j)] = d[static_cast<std::size_t>(
          order[static_cast<std::size_t>(i)] * n + order[static_cast<std::size_t>(j)])];
    }
  }
  return result;
}

// Every distance is the match's factor times the distance of the matched cells.
void ExpectMatchReproduces(const TGridMatch& grid, const TDistances& d, int n) {
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const auto& a = grid.Cells[static_cast<std::size_t>(i)];
      const auto& b = grid.Cells[static_cast<std::size_t>(j)];
      const double rows = std::abs(a.Row - b.Row);
      const double cols = std::abs(a.Col - b.Col);
      const double unit = grid.Measure == TGridMeasure::Manhattan
                              ? rows + cols
                              : std::sqrt(rows * rows + cols * cols);
      ASSERT_NEAR(static_cast<double>(d[static_cast<std::size_t>(i * n + j)]), grid.Factor * unit,
                  0.5 + 1e-9)
          << "positions " << i + 1 << " and " << j + 1;
    }
  }
}

TEST(GridDistances, TwoByThreeInBothMeasures) {
  // Positions 1 2 3 / 4 5 6, spacing 2.
  const TDistances manhattan = {0, 2, 4, 2, 4, 6,  //
                                2, 0, 2, 4, 2, 4,  //
                                4, 2, 0, 6, 4, 2,  //
                                2, 4, 6, 0, 2, 4,  //
                                4, 2, 4, 2, 0, 2,  //
                                6, 4, 2, 4, 2, 0};
  // 2 * sqrt(2) = 2.83 -> 3, 2 * sqrt(5) = 4.47 -> 4.
  const TDistances euclidean = {0, 2, 4, 2, 3, 4,  //
                                2, 0, 2, 3, 2, 3,  //
                                4, 2, 0, 4, 3, 2,  //
                                2, 3, 4, 0, 2, 4,  //
                                3, 2, 3, 2, 0, 2,  //
                                4, 3, 2, 4, 2, 0};
  EXPECT_EQ(GridDistances(*CheckGridPositions(2, 3, 2, TGridMeasure::Manhattan)), manhattan);
  EXPECT_EQ(GridDistances(*CheckGridPositions(2, 3, 2, TGridMeasure::Euclidean)), euclidean);
  // Spacing 1: sqrt(2) rounds to 1 and sqrt(5) to 2.
  EXPECT_EQ(GridDistances(*CheckGridPositions(2, 3, 1, TGridMeasure::Euclidean))[4], 1);
  EXPECT_EQ(GridDistances(*CheckGridPositions(2, 3, 1, TGridMeasure::Euclidean))[5], 2);
}

TEST(GridDistances, RefusesWhatTheProgramCannotTake) {
  constexpr auto M = TGridMeasure::Manhattan;
  constexpr auto E = TGridMeasure::Euclidean;
  struct TCase {
    int Rows, Cols, Spacing;
    TGridMeasure Measure;
    std::optional<TGridFault> Fault;  // nothing: accepted
  };
  const TCase cases[] = {
      {1, 3, 1, M, {}},
      {1, 2, 1, M, TGridFault::Size},
      {5, 10, 1, M, {}},
      {5, 11, 1, M, TGridFault::Size},
      {0, 5, 1, M, TGridFault::Size},
      {3, 3, 0, E, TGridFault::Spacing},
      {1, 50, 1337, M, {}},
      {1, 50, 1338, M, TGridFault::Distance},
      {7, 7, 7723, E, {}},
      {7, 7, 7724, E, TGridFault::Distance},
      {7, 7, 5461, M, {}},
      {7, 7, 5462, M, TGridFault::Distance},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Rows) + " x " + std::to_string(c.Cols) + " by " +
                 std::to_string(c.Spacing));
    const auto grid = CheckGridPositions(c.Rows, c.Cols, c.Spacing, c.Measure);
    ASSERT_EQ(grid.Ok(), !c.Fault) << grid.Message();
    if (c.Fault) {
      EXPECT_EQ(grid.Kind(), *c.Fault);
      continue;
    }
    // What is accepted has every distance within a data file's range.
    const TDistances d = GridDistances(*grid);
    ASSERT_EQ(d.size(), static_cast<std::size_t>(c.Rows * c.Cols * c.Rows * c.Cols));
    EXPECT_LE(*std::max_element(d.begin(), d.end()), 65535);
  }
}

TEST(ScalePositions, RecoversPlanePointsUpToTheirDistances) {
  // Grids laid out straight (rounding to whole numbers is the only error at spacing 1000), a
  // line, and scattered points.
  std::vector<std::vector<TPlanePoint>> layouts;
  for (auto [rows, cols] : {std::pair{2, 3}, {4, 4}, {5, 6}, {1, 7}, {5, 10}}) {
    std::vector<TPlanePoint> grid;
    grid.reserve(static_cast<std::size_t>(rows * cols));
    for (int k = 0; k < rows * cols; ++k) {
      const int row = k / cols;
      grid.push_back({1000.0 * (k % cols), 1000.0 * row});
    }
    layouts.push_back(grid);
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0, 5000);
  std::vector<TPlanePoint> scattered(40);
  for (TPlanePoint& p : scattered) p = {coordinate(random), coordinate(random)};
  layouts.push_back(scattered);

  for (const std::vector<TPlanePoint>& truth : layouts) {
    const int n = static_cast<int>(truth.size());
    TDistances d(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) Entry(d, n, i, j) = std::llround(Drawn(truth, i, j));
    }
    const std::vector<TPlanePoint> points = ScalePositions(n, d);
    ASSERT_EQ(points.size(), truth.size());
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        EXPECT_NEAR(Drawn(points, i, j), static_cast<double>(Entry(d, n, i, j)), 2.0)
            << n << " points, " << i + 1 << " and " << j + 1;
      }
    }
    EXPECT_LT(PlaneStress(n, d, points), 1e-3) << n << " points";
  }
}

TEST(ScalePositions, AveragesAnAsymmetricMatrix) {
  // 0-3-6 on a line, written once with the upper triangle 2 too long and the lower 2 too short.
  const TDistances d = {0, 5, 8, 1, 0, 5, 4, 1, 0};
  const std::vector<TPlanePoint> points = ScalePositions(3, d);
  EXPECT_NEAR(Drawn(points, 0, 1), 3, 1e-9);
  EXPECT_NEAR(Drawn(points, 0, 2), 6, 1e-9);
}

TEST(RecogniseGrid, FindsEveryGridNumberedRowByRow) {
  for (TGridMeasure measure : {TGridMeasure::Manhattan, TGridMeasure::Euclidean}) {
    for (int spacing : {1, 3, 100}) {
      for (int rows = 1; rows <= 50; ++rows) {
        for (int cols = 1; rows * cols <= 50; ++cols) {
          if (rows * cols < 3) continue;
          const int n = rows * cols;
          const TDistances d = GridDistances(*CheckGridPositions(rows, cols, spacing, measure));
          const std::optional<TGridMatch> grid = RecogniseGrid(n, d);
          ASSERT_TRUE(grid) << rows << " x " << cols << " by " << spacing;
          ExpectMatchReproduces(*grid, d, n);
          // A line is the same whichever way it is measured; a rounded straight-line grid of
          // spacing 1 may pass for another shape; otherwise it is exactly the grid made.
          if (rows == 1 || cols == 1 || (spacing == 1 && measure == TGridMeasure::Euclidean)) {
            continue;
          }
          EXPECT_EQ(grid->Rows, rows);
          EXPECT_EQ(grid->Cols, cols);
          EXPECT_EQ(grid->Measure, measure);
          EXPECT_EQ(grid->Factor, spacing);
          for (int k = 0; k < n; ++k) {
            EXPECT_EQ(grid->Cells[static_cast<std::size_t>(k)].Row, k / cols);
            EXPECT_EQ(grid->Cells[static_cast<std::size_t>(k)].Col, k % cols);
          }
        }
      }
    }
  }
}

TEST(RecogniseGrid, FindsAGridNumberedInAnyOrder) {
  const int rows = 5;
  const int cols = 6;
  const int n = rows * cols;
  std::vector<int> byColumn;
  byColumn.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) byColumn.push_back((k % rows) * cols + k / rows);
  std::vector<int> snake;
  for (int k = 0; k < n; ++k) {
    const int row = k / cols;
    snake.push_back(row * cols + (row % 2 == 0 ? k % cols : cols - 1 - k % cols));
  }
  std::vector<int> shuffled(static_cast<std::size_t>(n));
  std::iota(shuffled.begin(), shuffled.end(), 0);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  for (TGridMeasure measure : {TGridMeasure::Manhattan, TGridMeasure::Euclidean}) {
    for (const std::vector<int>& order : {byColumn, snake, shuffled}) {
      const TDistances d =
          Renumbered(GridDistances(*CheckGridPositions(rows, cols, 10, measure)), n, order);
      const std::optional<TGridMatch> grid = RecogniseGrid(n, d);
      ASSERT_TRUE(grid);
      EXPECT_EQ(grid->Rows * grid->Cols, n);
      EXPECT_EQ(grid->Measure, measure);
      ExpectMatchReproduces(*grid, d, n);
    }
  }
}

TEST(RecogniseGrid, RefusesWhatIsNotExactlyAGrid) {
  TDistances offByOne = GridDistances(*CheckGridPositions(3, 4, 5, TGridMeasure::Manhattan));
  Entry(offByOne, 12, 2, 7) += 1;
  Entry(offByOne, 12, 7, 2) += 1;
  TDistances asymmetric = GridDistances(*CheckGridPositions(3, 4, 5, TGridMeasure::Manhattan));
  Entry(asymmetric, 12, 2, 7) += 1;
  TDistances diagonal = GridDistances(*CheckGridPositions(3, 3, 5, TGridMeasure::Manhattan));
  Entry(diagonal, 9, 4, 4) = 1;
  // Two positions on one spot.
  const TDistances twice = {0, 0, 1, 0, 0, 1, 1, 1, 0};
  const TDistances zero(16, 0);
  for (const auto& [n, d] :
       {std::pair{12, offByOne}, {12, asymmetric}, {9, diagonal}, {3, twice}, {4, zero}}) {
    EXPECT_FALSE(RecogniseGrid(n, d)) << n << " positions";
  }
}

TEST(LayOutPositions, DrawsARecognisedGridExactly) {
  const TPlaneLayout layout =
      LayOutPositions(6, GridDistances(*CheckGridPositions(2, 3, 4, TGridMeasure::Manhattan)));
  ASSERT_TRUE(layout.Grid);
  EXPECT_TRUE(layout.FitsPlane);
  const std::vector<std::pair<double, double>> expected = {{0, 0}, {4, 0}, {8, 0},
                                                           {0, 4}, {4, 4}, {8, 4}};
  ASSERT_EQ(layout.Points.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(layout.Points[k].X, expected[k].first);
    EXPECT_EQ(layout.Points[k].Y, expected[k].second);
  }
}

TEST(LayOutPositions, FlagsDistancesNoPlaneFits) {
  // Six positions all 1 apart (a star's tips around a hub would be the same: all equal); a star
  // graph's distances (hub 1 from each tip, tips 2 apart); and no distances at all.
  TDistances equal(36, 1);
  for (int k = 0; k < 6; ++k) Entry(equal, 6, k, k) = 0;
  TDistances star(49, 2);
  for (int k = 0; k < 7; ++k) {
    Entry(star, 7, k, k) = 0;
    if (k > 0) Entry(star, 7, 0, k) = Entry(star, 7, k, 0) = 1;
  }
  for (const auto& [n, d] : {std::pair{6, equal}, {7, star}, {5, TDistances(25, 0)}}) {
    const TPlaneLayout layout = LayOutPositions(n, d);
    EXPECT_FALSE(layout.Grid);
    EXPECT_FALSE(layout.FitsPlane) << n << " positions, stress " << layout.Stress;
    EXPECT_EQ(layout.Points.size(), static_cast<std::size_t>(n));
  }
  // Three equal distances are a triangle: that fits.
  EXPECT_TRUE(LayOutPositions(3, {0, 5, 5, 5, 0, 5, 5, 5, 0}).FitsPlane);
}

TEST(LayOutPositions, PassesPlanePointsAndAnAlmostGrid) {
  // A 4 x 4 Manhattan grid with one distance off is no grid, but draws well enough (stress
  // 0.14: straight lines cannot show distances along grid lines exactly).
  TDistances almost = GridDistances(*CheckGridPositions(4, 4, 10, TGridMeasure::Manhattan));
  Entry(almost, 16, 0, 15) += 1;
  Entry(almost, 16, 15, 0) += 1;
  const TPlaneLayout layout = LayOutPositions(16, almost);
  EXPECT_FALSE(layout.Grid);
  EXPECT_TRUE(layout.FitsPlane) << "stress " << layout.Stress;
}

}  // namespace
}  // namespace tolvane
