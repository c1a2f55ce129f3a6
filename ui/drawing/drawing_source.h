// What the placement drawing shows, read from the window's grids.
#pragma once

#include "drawing/placement_drawing.h"
#include "editing/string_grid.h"

namespace tolvane {

// The drawing of the n elements the grids hold. C and D are read from the matrix grids as a
// command reads them (text that is not a number is 0). When the result grid's rows 1 .. n hold
// a placement (elements and positions each 1 .. n once), as after «Обработать», the matrix grids
// describe it row by row: row k is element result[k].element on position result[k].position,
// and the drawing numbers them so. Otherwise element i sits on position i.
TDrawingData DrawingDataFromGrids(const TStringGrid& gridC, const TStringGrid& gridD,
                                  const TStringGrid& result, int n);

}  // namespace tolvane
