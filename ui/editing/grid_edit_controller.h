// Copy, paste, delete, undo and redo in the matrix grids: one session per window holds the
// undo stack, and one controller per grid gives it shortcuts, a context menu, the clipboard,
// and typing recorded as undo steps.
#pragma once

#include <QAction>
#include <QObject>
#include <QUndoStack>
#include <array>

#include "common/dialogs.h"
#include "common/grid_and_picture_dialogs.h"
#include "editing/grid_editing.h"
#include "editing/string_grid.h"
#include "problem/fixed_pairs.h"
#include "problem/row_labels.h"

namespace tolvane {

// What the window shows of a placement besides the matrices: the texts of the result grid's
// rows 1 .. n (element, position, row by row) and of the two length fields, and whether they
// belong to earlier data (an open, «Очистить» or another count since the computation).
struct TResultView {
  QStringList Pairs;
  QString LInitial;
  QString LFinal;
  bool Stale = false;
  friend bool operator==(const TResultView&, const TResultView&) = default;
};

// Where the result view lives (the window's result grid and length fields).
class TResultViewTarget {
 public:
  virtual ~TResultViewTarget() = default;
  virtual TResultView ResultView() const = 0;
  virtual void SetResultView(const TResultView& view) = 0;
};

// The window's grids and count as the undo commands see them. It keeps a copy of every cell's
// text so that typing, which reaches a cell before anyone can ask, is recorded with the text
// it replaced; and it tells the commands' own changes apart from typing.
//
// It also keeps the placement the grids describe: row k of C and row k of D are one pair, and
// the row labels name that element and position in the user's numbering, which every applied
// placement keeps. Pins are elements in that numbering held on the positions they sit on; they
// belong to the problem: a new problem (open, clear) or another count drops them.
class TGridEditSession : public TGridEditTarget {
 public:
  // target (and shown, when given) must outlive the session.
  explicit TGridEditSession(TGridEditTarget& target, TResultViewTarget* shown = nullptr);

  QString Cell(TEditGrid grid, int col, int row) const override;
  void SetCell(TEditGrid grid, int col, int row, const QString& text) override;
  int ElementCount() const override;
  void SetElementCount(int count) override;

  QUndoStack& Stack() { return Stack_; }
  // True while an undo command changes cells or the count.
  bool Applying() const { return Applying_ > 0; }

  // A cell changed by someone else: typed (an undo step) or written by a command of the
  // window (loading, clearing, the ordering rule), which is no step and ends the undo history
  // before it.
  void CellTyped(TEditGrid grid, int col, int row);
  void CellWritten(TEditGrid grid, int col, int row);

  // Pastes block at (col, row) of grid as one step, first setting the count to newCount when
  // given; the plan's counts of cells past the edge and cells read otherwise (its Edits done).
  TPastePlan Paste(TEditGrid grid, const TCellBlock& block, int col, int row,
                   std::optional<int> newCount = {});
  // Sets the count as one step.
  void SetCountStep(int count);
  // «Позиции на сетке»: the count set to rows x columns and D filled with the distances of the
  // positions numbered row by row, as one step; C keeps its text. A grid the program cannot
  // take is refused and changes nothing.
  TResult<void, TGridFault> GridPositionsStep(const TGridPositions& positions);
  // Edits as one step named text (nothing when there are none).
  void EditStep(std::vector<TCellEdit> edits, const QString& text);

  // The labels of rows 1 .. n (sized for the count).
  const TRowLabels& Labels() const { return Labels_; }
  // Sets the labels; the undo commands use it.
  void SetLabels(const TRowLabels& labels) { Labels_ = labels; }
  // Pins, by element in the user's numbering.
  bool IsPinned(int element) const;
  int PinCount() const;
  void SetPinned(int element, bool pinned);
  // The pins as fixed pairs of the rows (each pinned row on its own position).
  TFixedPairs RowPins() const;
  // Element i on position i, no pins.
  void ResetPlacement();
  // A new problem (opened or cleared): ResetPlacement, and the undo history ends, for its steps
  // would put back texts and counts of the problem before.
  void NewProblem();
  // A change of placement as one step named text: the edits of C and D, then the result view
  // and the labels after it (undo puts back those before). Nothing when nothing changes.
  void PlacementStep(std::vector<TCellEdit> edits, const TResultView& shown,
                     const TRowLabels& labels, const QString& text);
  // C and D exchange their texts as one step: each position becomes an element and the other
  // way round, so every placement keeps its L, inverted; pins go with their positions.
  void ExchangeRolesStep();
  // Called by the undo commands when the roles of C and D have been exchanged.
  void RolesExchanged();

 private:
  QString& Copy(TEditGrid grid, int col, int row);

  TGridEditTarget& Target_;
  TResultViewTarget* Shown_;
  TRowLabels Labels_;
  std::vector<bool> Pinned_;
  QUndoStack Stack_;
  std::array<std::array<QString, MaxGridLines * MaxGridLines>, 2> Copies_;
  int Applying_ = 0;
};

// The editing commands of one matrix grid.
class TGridEditController : public QObject {
  Q_OBJECT

 public:
  static QString CountQuestion(int k);
  static QString CellsLeftOutNote(int cells);
  static QString CellsReadOtherwiseNote(int cells);

  // Everything given must outlive the controller.
  TGridEditController(TStringGrid& grid, TEditGrid which, TGridEditSession& session,
                      TDialogs& dialogs, TGridAndPictureDialogs& tools);

  // The selected entry cells (or the current one) to the clipboard as tab-separated lines.
  void Copy();
  // The clipboard's text pasted at the selection's first cell (or the current one).
  void Paste();
  // text pasted as Paste does it: asks about the count for a square block at the first entry
  // cell, and tells in one note how many cells fell past the grid's edge and how many read as
  // another number than they write.
  void PasteText(const QString& text);
  // Empty text in the selected entry cells.
  void Delete();

  // The selected entry cells in grid coordinates; nothing when no entry cell is selected or
  // current.
  std::optional<TCellRange> Selection() const;

  QAction* CopyAction;
  QAction* PasteAction;
  QAction* DeleteAction;
  QAction* UndoAction;
  QAction* RedoAction;

 private:
  void DataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  void Run(const std::function<void()>& command);

  TStringGrid& Grid_;
  TEditGrid Which_;
  TGridEditSession& Session_;
  TDialogs& Dialogs_;
  TGridAndPictureDialogs& Tools_;
};

}  // namespace tolvane
