// The drawing as screen readers meet it: a list of its boxes, each a list item named by the
// element and the position it holds, checked when pinned.
#pragma once

class QAccessibleInterface;

namespace tolvane {

class TPlacementDrawing;

// The interface of the box at position (the drawing keeps it registered and drops it).
QAccessibleInterface* NewBoxAccessible(TPlacementDrawing* drawing, int position);

// Makes every drawing's interface the list of its boxes (once per program; later calls do
// nothing).
void InstallDrawingAccessibleFactory();

}  // namespace tolvane
