#include "drawing/drawing_source.h"

#include <optional>

#include "problem/cell_integer.h"

namespace tolvane {

namespace {

// The result grid's column col, rows 1 .. n, less one; nothing unless it holds each of 0 .. n - 1.
std::optional<std::vector<int>> ResultColumn(const TStringGrid& result, int col, int n) {
  std::vector<int> values;
  std::vector<char> seen(static_cast<std::size_t>(n), 0);
  for (int row = 1; row <= n; ++row) {
    const std::optional<std::int32_t> value = CellTextToInt(result.Cell(col, row).toStdString());
    if (!value || *value < 1 || *value > n) return std::nullopt;
    char& once = seen[static_cast<std::size_t>(*value - 1)];
    if (once != 0) return std::nullopt;
    once = 1;
    values.push_back(*value - 1);
  }
  return values;
}

}  // namespace

TDrawingData DrawingDataFromGrids(const TStringGrid& gridC, const TStringGrid& gridD,
                                  const TStringGrid& result, int n) {
  TDrawingData data;
  data.Count = n;
  const auto size = static_cast<std::size_t>(n);
  data.Connections.assign(size * size, 0);
  data.Distances.assign(size * size, 0);
  std::vector<int> element(size);
  std::vector<int> position(size);
  const std::optional<std::vector<int>> elements = ResultColumn(result, 0, n);
  const std::optional<std::vector<int>> positions = ResultColumn(result, 1, n);
  for (int k = 0; k < n; ++k) {
    element[static_cast<std::size_t>(k)] = elements && positions ? (*elements)[k] : k;
    position[static_cast<std::size_t>(k)] = elements && positions ? (*positions)[k] : k;
  }
  data.PositionOf.assign(size, 0);
  for (std::size_t k = 0; k < size; ++k)
    data.PositionOf[static_cast<std::size_t>(element[k])] = position[k];
  // Entry (k, l) of a grid is cell (l, k); row k of the grids is element[k] and position[k].
  for (std::size_t k = 0; k < size; ++k) {
    for (std::size_t l = 0; l < size; ++l) {
      const int col = static_cast<int>(l) + 1;
      const int row = static_cast<int>(k) + 1;
      data.Connections[static_cast<std::size_t>(element[k]) * size +
                       static_cast<std::size_t>(element[l])] =
          CellTextToEntry(gridC.Cell(col, row).toStdString());
      data.Distances[static_cast<std::size_t>(position[k]) * size +
                     static_cast<std::size_t>(position[l])] =
          CellTextToEntry(gridD.Cell(col, row).toStdString());
    }
  }
  return data;
}

}  // namespace tolvane
