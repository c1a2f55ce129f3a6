// Copy, paste and delete in the matrix grids, as undoable commands. The commands work on a
// small interface over the grids' texts and the element count, so they can be tried without the
// window.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUndoCommand>
#include <optional>
#include <vector>

namespace tolvane {

// The two matrix grids.
enum class TEditGrid { C, D };

// What the commands change: the texts of the matrix grids' cells, addressed (column, row) as in
// the grids (entry cells are 1 .. n both ways), and the element count n.
class TGridEditTarget {
 public:
  virtual ~TGridEditTarget() = default;
  virtual QString Cell(TEditGrid grid, int col, int row) const = 0;
  virtual void SetCell(TEditGrid grid, int col, int row, const QString& text) = 0;
  virtual int ElementCount() const = 0;
  // Sets the count as «Количество элементов» does; the cells keep their texts.
  virtual void SetElementCount(int count) = 0;
};

// A block of cell texts, row by row; rows may have different lengths.
using TCellBlock = QList<QStringList>;

// A rectangle of entry cells, first and last column and row included.
struct TCellRange {
  int Left = 1;
  int Top = 1;
  int Right = 1;
  int Bottom = 1;
};

// Clipboard text for a block: cells separated by tabs, each line ended by "\n", as spreadsheets
// write it (FormatCellRows of io/cell_block.h).
QString FormatCellBlock(const TCellBlock& block);

// The block in clipboard text, read by ParseCellRows of io/cell_block.h: lines end in "\n" or
// "\r\n", cells are separated by tabs, else semicolons, else runs of spaces.
TCellBlock ParseCellBlock(const QString& text);

// The texts of the cells in range.
TCellBlock CopyCells(const TGridEditTarget& target, TEditGrid grid, const TCellRange& range);

// One cell's text before and after a command.
struct TCellEdit {
  TEditGrid Grid = TEditGrid::C;
  int Col = 0;
  int Row = 0;
  QString Before;
  QString After;
};

// The edits a paste of block at (col, row) makes within entry cells 1 .. count, how many of the
// block's cells fell past the grid's edge, and how many of those that land hold text the cell
// rule reads as another number (CellReadsOtherwise). Cells whose text stays are left out of
// Edits.
struct TPastePlan {
  std::vector<TCellEdit> Edits;
  int CellsLeftOut = 0;
  int CellsReadOtherwise = 0;
};
TPastePlan PlanPaste(const TGridEditTarget& target, TEditGrid grid, const TCellBlock& block,
                     int col, int row, int count);

// The element count a paste proposes: k when block is a square k x k of cells pasted at the
// first entry cell, k differs from count, and k is a count the program takes.
std::optional<int> ProposedCount(const TCellBlock& block, int col, int row, int count);

// Empty text in every cell of range whose text is not empty already.
std::vector<TCellEdit> PlanClear(const TGridEditTarget& target, TEditGrid grid,
                                 const TCellRange& range);

// Edits setting the n x n entry cells of grid to the given row-major texts.
std::vector<TCellEdit> PlanFill(const TGridEditTarget& target, TEditGrid grid, int n,
                                const QStringList& texts);

// Undo steps a grid editing stack keeps at least.
inline constexpr int GridUndoSteps = 500;

// Sets cells to their After texts; undo puts back the Before texts.
class TEditCellsCommand : public QUndoCommand {
 public:
  TEditCellsCommand(TGridEditTarget& target, std::vector<TCellEdit> edits, const QString& text,
                    QUndoCommand* parent = nullptr);
  void redo() override;
  void undo() override;

 protected:
  TGridEditTarget& Target_;
  std::vector<TCellEdit> Edits_;
};

// Typing in one cell: the cell already holds the new text when it is pushed. Keystrokes in the
// same cell, one after another, merge into one step.
class TTypeCommand : public TEditCellsCommand {
 public:
  TTypeCommand(TGridEditTarget& target, const TCellEdit& edit);
  int id() const override { return 1; }
  bool mergeWith(const QUndoCommand* other) override;
};

// Sets the element count; undo sets the count before.
class TSetCountCommand : public QUndoCommand {
 public:
  TSetCountCommand(TGridEditTarget& target, int before, int after, QUndoCommand* parent = nullptr);
  void redo() override;
  void undo() override;

 private:
  TGridEditTarget& Target_;
  int Before_;
  int After_;
};

}  // namespace tolvane
