/*
 * Turns copying, pasting, clearing and filling of grid cells into blocks of text and lists of
 * edits, and carries out those lists as undo steps. The planning functions read the target and
 * change nothing: they record each cell's old text beside its new one. A command built from such a
 * list then does the writing through the same target, in both directions. The old texts are right
 * only while the cells stay as they were, so a plan has to be carried out before the grid changes
 * again.
 */
#include "editing/grid_editing.h"

#include <algorithm>

#include "io/cell_block.h"
#include "problem/cell_integer.h"
#include "problem/work_matrices.h"

namespace tolvane {

QString FormatCellBlock(const TCellBlock& block) {
  TCellRows rows;
  rows.reserve(static_cast<std::size_t>(block.size()));
  for (const QStringList& cells : block) {
    std::vector<std::string>& row = rows.emplace_back();
    for (const QString& cell : cells) row.push_back(cell.toStdString());
  }
  return QString::fromStdString(FormatCellRows(rows));
}

TCellBlock ParseCellBlock(const QString& text) {
  TCellBlock block;
  for (const std::vector<std::string>& row : ParseCellRows(text.toStdString())) {
    QStringList cells;
    for (const std::string& cell : row) cells << QString::fromStdString(cell);
    block.append(cells);
  }
  return block;
}

TCellBlock CopyCells(const TGridEditTarget& target, TEditGrid grid, const TCellRange& range) {
  TCellBlock block;
  for (int row = range.Top; row <= range.Bottom; ++row) {
    QStringList cells;
    for (int col = range.Left; col <= range.Right; ++col) cells << target.Cell(grid, col, row);
    block.append(cells);
  }
  return block;
}

TPastePlan PlanPaste(const TGridEditTarget& target, TEditGrid grid, const TCellBlock& block,
                     int col, int row, int count) {
  TPastePlan plan;
  for (int r = 0; r < block.size(); ++r) {
    const QStringList& cells = block[r];
    for (int c = 0; c < cells.size(); ++c) {
      const int atCol = col + c;
      const int atRow = row + r;
      // Entry cells count from 1, so count itself is still inside. A block of 2 rows by 3 columns
      // pasted at column 4, row 5 with count 5 lands two cells and leaves four out.
      if (atCol > count || atRow > count) {
        ++plan.CellsLeftOut;
        continue;
      }
      // Counted before the comparison below, so a cell whose text stays the same counts too,
      // though it makes no edit.
      if (CellReadsOtherwise(cells[c].toStdString())) ++plan.CellsReadOtherwise;
      const QString before = target.Cell(grid, atCol, atRow);
      if (before != cells[c]) plan.Edits.push_back({grid, atCol, atRow, before, cells[c]});
    }
  }
  return plan;
}

std::optional<int> ProposedCount(const TCellBlock& block, int col, int row, int count) {
  const auto k = static_cast<int>(block.size());
  // A block as large as the present grid proposes nothing, as the paste then needs no new count.
  if (col != 1 || row != 1 || k == count || !IsValidElementCount(k)) return {};
  // Rows may differ in length, so each one is measured: with 7 rows, a single row of 6 cells rules
  // the proposal out.
  const bool square = std::all_of(block.begin(), block.end(),
                                  [k](const QStringList& cells) { return cells.size() == k; });
  if (!square) return {};
  return k;
}

std::vector<TCellEdit> PlanClear(const TGridEditTarget& target, TEditGrid grid,
                                 const TCellRange& range) {
  std::vector<TCellEdit> edits;
  for (int row = range.Top; row <= range.Bottom; ++row) {
    for (int col = range.Left; col <= range.Right; ++col) {
      const QString before = target.Cell(grid, col, row);
      if (!before.isEmpty()) edits.push_back({grid, col, row, before, QString()});
    }
  }
  return edits;
}

std::vector<TCellEdit> PlanFill(const TGridEditTarget& target, TEditGrid grid, int n,
                                const QStringList& texts) {
  std::vector<TCellEdit> edits;
  for (int row = 1; row <= n; ++row) {
    for (int col = 1; col <= n; ++col) {
      // Texts run row by row from index 0 while cells count from 1: with n = 3, column 3 of row 2
      // takes index 5. The list must hold at least n * n texts.
      const QString& after = texts.at((row - 1) * n + (col - 1));
      const QString before = target.Cell(grid, col, row);
      if (before != after) edits.push_back({grid, col, row, before, after});
    }
  }
  return edits;
}

TEditCellsCommand::TEditCellsCommand(TGridEditTarget& target, std::vector<TCellEdit> edits,
                                     const QString& text, QUndoCommand* parent)
    : QUndoCommand(text, parent), Target_(target), Edits_(std::move(edits)) {}

void TEditCellsCommand::redo() {
  for (const TCellEdit& edit : Edits_) Target_.SetCell(edit.Grid, edit.Col, edit.Row, edit.After);
}

void TEditCellsCommand::undo() {
  // Goes backwards so that a cell edited twice in one command ends with its earliest text: after a
  // to b and b to c, undo writes b, then a.
  for (auto edit = Edits_.rbegin(); edit != Edits_.rend(); ++edit) {
    Target_.SetCell(edit->Grid, edit->Col, edit->Row, edit->Before);
  }
}

TTypeCommand::TTypeCommand(TGridEditTarget& target, const TCellEdit& edit)
    : TEditCellsCommand(target, {edit}, QStringLiteral("Ввод")) {}

// QUndoStack offers the newly pushed command to the one on top when their ids match. This one
// keeps its own Before and takes over the later After, so typing "1" and then "12" in an empty
// cell undoes to empty in one step. Returning false leaves the two as separate steps.
bool TTypeCommand::mergeWith(const QUndoCommand* other) {
  const auto* typing = dynamic_cast<const TTypeCommand*>(other);
  if (typing == nullptr) return false;
  TCellEdit& mine = Edits_.front();
  const TCellEdit& theirs = typing->Edits_.front();
  if (mine.Grid != theirs.Grid || mine.Col != theirs.Col || mine.Row != theirs.Row) return false;
  mine.After = theirs.After;
  // Typing back to the text before leaves nothing to undo.
  if (mine.After == mine.Before) setObsolete(true);
  return true;
}

TSetCountCommand::TSetCountCommand(TGridEditTarget& target, int before, int after,
                                   QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Количество элементов"), parent),
      Target_(target),
      Before_(before),
      After_(after) {}

void TSetCountCommand::redo() { Target_.SetElementCount(After_); }
void TSetCountCommand::undo() { Target_.SetElementCount(Before_); }

}  // namespace tolvane
