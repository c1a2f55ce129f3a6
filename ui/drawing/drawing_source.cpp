#include "drawing/drawing_source.h"

#include "problem/cell_integer.h"

namespace tolvane {

TDrawingData DrawingDataFromGrids(const TStringGrid& gridC, const TStringGrid& gridD,
                                  const TRowLabels& labels, const std::vector<bool>& pinned,
                                  int n) {
  TDrawingData data;
  data.Count = n;
  const auto size = static_cast<std::size_t>(n);
  data.Connections.assign(size * size, 0);
  data.Distances.assign(size * size, 0);
  const TRowLabels rows = labels.Size() == n ? labels : TRowLabels::Identity(n);
  const std::vector<int>& element = rows.Elements;
  const std::vector<int>& position = rows.Positions;
  data.PositionOf = rows.Placement();
  data.Pinned.assign(size, false);
  for (std::size_t e = 0; e < size && e < pinned.size(); ++e) data.Pinned[e] = pinned[e];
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
