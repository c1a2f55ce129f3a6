// What the placement drawing shows, read from the window's grids.
#pragma once

#include <vector>

#include "drawing/placement_drawing.h"
#include "editing/string_grid.h"
#include "problem/row_labels.h"

namespace tolvane {

// The drawing of the n elements the grids hold. C and D are read from the matrix grids as a
// command reads them (text that is not a number is 0). Row k of the grids is element
// labels.Elements[k] on position labels.Positions[k] (labels for another count count as
// element k on position k); the drawing numbers them so, and pinned[e] marks element e.
TDrawingData DrawingDataFromGrids(const TStringGrid& gridC, const TStringGrid& gridD,
                                  const TRowLabels& labels, const std::vector<bool>& pinned, int n);

}  // namespace tolvane
