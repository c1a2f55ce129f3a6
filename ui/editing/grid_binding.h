// Moving data between the string grids and the work matrices, dimensioning and clearing the
// grids.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include "editing/string_grid.h"
#include "problem/row_labels.h"
#include "problem/work_matrices.h"

namespace tolvane {

// A matrix grid (SGC, SGD: header row and header column) or the result grid (SGR: two columns,
// header row only).
enum class TGridKind { Matrix, Result };

// Dimensions grid for gridSize (the element count + 1) and writes its headers. A matrix grid
// becomes gridSize x gridSize with one fixed row and column labelled 1 .. n; the result grid
// gets gridSize rows under the header "Элемент" | "Позиция". Entry cells are not touched.
void SetupGrid(TStringGrid& grid, TGridKind kind, int gridSize);

// Reads the n x n entry cells of grid into matrix: entry (i, j) is cell (j, i), converted by
// the cell integer rule and cut to its low 16 bits, 0 when the text does not convert. Every
// row's Id becomes 0; RowSum is left alone.
void GridToMatrix(const TStringGrid& grid, TWorkMatrix& matrix, int n);

// Writes the n x n entries of matrix into grid as unsigned decimal text.
void MatrixToGrid(const TWorkMatrix& matrix, TStringGrid& grid, int n);

// The n x n entries of matrix, row by row, as MatrixToGrid writes them.
QStringList MatrixTexts(const TWorkMatrix& matrix, int n);

// The texts of rows 1 .. n of the result grid: element, position, row by row, named by the
// rows' labels, so that the pairs keep the user's numbering through every applied placement
// (on freshly loaded or typed data they are the rows' Ids, as ShowResult writes them).
QStringList ResultTexts(const TRowLabels& labels);

// Writes the pairs of the placement into the result grid: row k reads the Id of C's row k
// (the element) and the Id of D's row k (the position).
void ShowResult(const TProblem& problem, TStringGrid& result);

// What a matrix cell's text reads as when that is not the number it writes (-5, 70000, 1.5,
// abc): «Читается как 65531»; empty for text read as written.
QString CellReadingNote(const QString& text);
// The colour under such cells.
QColor ReadOtherwiseColour();
// Marks the entry cells of a matrix grid whose text reads as another number, as it is typed or
// pasted: ReadOtherwiseColour under them and CellReadingNote as their tool tip.
void MarkCellsReadOtherwise(TStringGrid& grid);

// "0" in the n x n entry cells of both matrix grids, empty text in rows 1 .. n of the result
// grid. Headers are left alone.
void ClearGrids(TStringGrid& gridC, TStringGrid& gridD, TStringGrid& result, int n);

}  // namespace tolvane
