/*
 * Carries numbers between the on-screen grids and the matrices, and sizes, labels and clears those
 * grids. Row 0 and column 0 of a matrix grid hold headers, so entries run from 1 to n on both
 * sides. Grid cells are addressed column first and matrix entries row first, which is why the
 * indices swap places on each transfer.
 */
#include "editing/grid_binding.h"

#include "problem/cell_integer.h"

namespace tolvane {

void SetupGrid(TStringGrid& grid, TGridKind kind, int gridSize) {
  if (kind == TGridKind::Result) {
    grid.SetCell(0, 0, QStringLiteral("Элемент"));
    grid.SetCell(1, 0, QStringLiteral("Позиция"));
    grid.SetRowCount(gridSize);
    grid.SetFixedRows(1);
    return;
  }
  grid.SetColCount(gridSize);
  grid.SetRowCount(gridSize);
  grid.SetFixedCols(1);
  grid.SetFixedRows(1);
  // Starts at 1 to leave the corner cell alone; gridSize 4 gives the labels 1, 2, 3.
  for (int k = 1; k < gridSize; ++k) {
    grid.SetCell(0, k, QString::number(k));
    grid.SetCell(k, 0, QString::number(k));
  }
}

void GridToMatrix(const TStringGrid& grid, TWorkMatrix& matrix, int n) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      // Only the low 16 bits are kept, so a cell reading 70000 is stored as 70000 - 65536 = 4464.
      matrix[i].Values[static_cast<std::size_t>(j)] =
          CellTextToEntry(grid.Cell(j, i).toStdString());
    }
    matrix[i].Id = 0;
  }
}

void MatrixToGrid(const TWorkMatrix& matrix, TStringGrid& grid, int n) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      grid.SetCell(j, i, QString::number(matrix[i].Values[static_cast<std::size_t>(j)]));
    }
  }
}

QStringList MatrixTexts(const TWorkMatrix& matrix, int n) {
  QStringList texts;
  // One factor is widened first so that the product is computed as qsizetype, not int.
  texts.reserve(static_cast<qsizetype>(n) * n);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j)
      texts << QString::number(matrix[i].Values[static_cast<std::size_t>(j)]);
  }
  return texts;
}

QStringList ResultTexts(const TRowLabels& labels) {
  QStringList texts;
  for (int k = 0; k < labels.Size(); ++k) {
    // Labels count from 0 and the user's numbering from 1: element 2 on position 0 reads "3", "1".
    texts << QString::number(labels.Elements[static_cast<std::size_t>(k)] + 1)
          << QString::number(labels.Positions[static_cast<std::size_t>(k)] + 1);
  }
  return texts;
}

void ShowResult(const TProblem& problem, TStringGrid& result) {
  const int n = problem.ElementCount();
  for (int k = 1; k <= n; ++k) {
    result.SetCell(0, k, QString::number(problem.MatrixC[k].Id));
    result.SetCell(1, k, QString::number(problem.MatrixD[k].Id));
  }
}

QString CellReadingNote(const QString& text) {
  const std::optional<std::uint16_t> reads = CellReadsOtherwise(text.toStdString());
  return reads ? QStringLiteral("Читается как %1").arg(*reads) : QString();
}

QColor ReadOtherwiseColour() { return QColor(255, 200, 120); }

void MarkCellsReadOtherwise(TStringGrid& grid) {
  grid.Model().SetEntryNote(CellReadingNote, ReadOtherwiseColour());
}

void ClearGrids(TStringGrid& gridC, TStringGrid& gridD, TStringGrid& result, int n) {
  const QString zero = QStringLiteral("0");
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      gridC.SetCell(i, j, zero);
      gridD.SetCell(i, j, zero);
    }
  }
  for (int k = 1; k <= n; ++k) {
    result.SetCell(0, k, QString());
    result.SetCell(1, k, QString());
  }
}

}  // namespace tolvane
