/*
 * Turns typing, pasting, deleting and other changes of the matrix grids into undo steps on one
 * shared stack. A controller's action commits the open editor, works out the selected cells and
 * calls the session, which builds a parent command with child commands and pushes it; the push
 * runs it at once. Commands write through the session, which raises a counter meanwhile, so the
 * change signal coming back from the grid is ignored. Any other change is compared with the
 * session's copy of the cell text and becomes either a typing step or the end of the history.
 * These copies must therefore follow every write.
 */
#include "editing/grid_edit_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <algorithm>

#include "common/guarded_command.h"

namespace tolvane {

namespace {

// Counts a change under way for as long as it lives.
class TApplying {
 public:
  // A counter and not a flag, so that when one change runs inside another, the end of the inner
  // one does not make the outer one look finished.
  explicit TApplying(int& depth) : Depth_(depth) { ++Depth_; }
  ~TApplying() { --Depth_; }
  TApplying(const TApplying&) = delete;
  TApplying& operator=(const TApplying&) = delete;

 private:
  int& Depth_;
};

// Sets the labels (and the result view, when there is one) of a change of placement; undo puts
// back those before.
class TPlacementViewCommand : public QUndoCommand {
 public:
  // The state to return to is read here, when the command is built. It must therefore be created
  // before the step is pushed, while the labels and the result view are still the old ones.
  TPlacementViewCommand(TGridEditSession& session, TResultViewTarget* shown, TRowLabels after,
                        TResultView shownAfter, QUndoCommand* parent)
      : QUndoCommand(parent),
        Session_(session),
        Shown_(shown),
        Before_(session.Labels()),
        After_(std::move(after)),
        ShownAfter_(std::move(shownAfter)) {
    if (Shown_ != nullptr) ShownBefore_ = Shown_->ResultView();
  }
  void redo() override { Set(After_, ShownAfter_); }
  void undo() override { Set(Before_, ShownBefore_); }
  // Without a result view only the labels count, since a difference in the view could not be seen
  // or restored.
  bool Changes() const {
    return Before_ != After_ || (Shown_ != nullptr && ShownBefore_ != ShownAfter_);
  }

 private:
  void Set(const TRowLabels& labels, const TResultView& view) {
    Session_.SetLabels(labels);
    if (Shown_ != nullptr) Shown_->SetResultView(view);
  }

  TGridEditSession& Session_;
  TResultViewTarget* Shown_;
  TRowLabels Before_;
  TRowLabels After_;
  TResultView ShownBefore_;
  TResultView ShownAfter_;
};

// Puts back, on undo, the labels from before a count change (which resets them).
class TKeepLabelsCommand : public QUndoCommand {
 public:
  // Has to be added before the count command of the same step. Children are undone last to first,
  // so the count goes back first, which resets the labels, and then this command restores them.
  TKeepLabelsCommand(TGridEditSession& session, QUndoCommand* parent)
      : QUndoCommand(parent), Session_(session), Before_(session.Labels()) {}
  // Nothing to do forwards: the count command that follows resets the labels itself.
  void redo() override {}
  // Only the labels return; pins dropped by the count change stay dropped.
  void undo() override { Session_.SetLabels(Before_); }

 private:
  TGridEditSession& Session_;
  TRowLabels Before_;
};

// The roles of C and D exchanged (after the cells have been): the labels and pins follow.
class TRolesExchangedCommand : public QUndoCommand {
 public:
  TRolesExchangedCommand(TGridEditSession& session, QUndoCommand* parent)
      : QUndoCommand(parent), Session_(session) {}
  void redo() override { Session_.RolesExchanged(); }
  // Exchanging twice gives the first state again, so undo makes the same call as redo.
  void undo() override { Session_.RolesExchanged(); }

 private:
  TGridEditSession& Session_;
};

// Exchanges the two columns of the result view: with the roles of C and D exchanged, each pair
// reads the other way round. Its own inverse.
class TSwapPairsCommand : public QUndoCommand {
 public:
  TSwapPairsCommand(TResultViewTarget& shown, QUndoCommand* parent)
      : QUndoCommand(parent), Shown_(shown) {}
  void redo() override { Swap(); }
  void undo() override { Swap(); }

 private:
  void Swap() {
    TResultView view = Shown_.ResultView();
    // Pairs lie flat as element, position, element, position, so "1", "3", "2", "1" becomes "3",
    // "1", "1", "2". The lengths and the stale mark pass through unchanged.
    for (qsizetype k = 0; k + 1 < view.Pairs.size(); k += 2) view.Pairs.swapItemsAt(k, k + 1);
    Shown_.SetResultView(view);
  }

  TResultViewTarget& Shown_;
};

}  // namespace

// ---- TGridEditSession ----------------------------------------------------------------------

TGridEditSession::TGridEditSession(TGridEditTarget& target, TResultViewTarget* shown)
    : Target_(target), Shown_(shown) {
  // Qt accepts an undo limit only while the stack is empty, so it is set before any step can be
  // pushed.
  Stack_.setUndoLimit(GridUndoSteps);
  ResetPlacement();
  // Copies the full square of MaxGridLines, not just the cells of the present count, so that a
  // later, larger count finds its copies already filled.
  for (TEditGrid grid : {TEditGrid::C, TEditGrid::D}) {
    for (int row = 0; row < MaxGridLines; ++row) {
      for (int col = 0; col < MaxGridLines; ++col)
        Copy(grid, col, row) = target.Cell(grid, col, row);
    }
  }
}

QString& TGridEditSession::Copy(TEditGrid grid, int col, int row) {
  // The rows lie one after another in a flat array: column 2 of row 1 is at MaxGridLines + 2. Both
  // col and row must be from 0 to MaxGridLines - 1.
  return Copies_[grid == TEditGrid::C ? 0 : 1][static_cast<std::size_t>(row * MaxGridLines + col)];
}

QString TGridEditSession::Cell(TEditGrid grid, int col, int row) const {
  return Target_.Cell(grid, col, row);
}

void TGridEditSession::SetCell(TEditGrid grid, int col, int row, const QString& text) {
  // Must be in place before the write, because the grid signals the change during it and
  // DataChanged would otherwise record it as a change from outside.
  const TApplying applying(Applying_);
  Target_.SetCell(grid, col, row, text);
  // Keeps the copy level with the cell; otherwise the next typing would be recorded with an
  // outdated old text.
  Copy(grid, col, row) = text;
}

int TGridEditSession::ElementCount() const { return Target_.ElementCount(); }

void TGridEditSession::SetElementCount(int count) {
  const TApplying applying(Applying_);
  // Compared before the target is changed, as afterwards the two would be equal. The test of the
  // label size below also catches a count that was changed on the target without going through the
  // session.
  const bool changes = count != Target_.ElementCount();
  Target_.SetElementCount(count);
  // Another count is another problem (undo of a count step puts the labels back).
  if (changes || Labels_.Size() != count) ResetPlacement();
}

// A number outside the pin list is simply not pinned, so callers need no range check.
bool TGridEditSession::IsPinned(int element) const {
  return element >= 0 && static_cast<std::size_t>(element) < Pinned_.size() &&
         Pinned_[static_cast<std::size_t>(element)];
}

int TGridEditSession::PinCount() const {
  return static_cast<int>(std::count(Pinned_.begin(), Pinned_.end(), true));
}

void TGridEditSession::SetPinned(int element, bool pinned) {
  if (element < 0 || element >= Labels_.Size()) return;
  Pinned_.resize(static_cast<std::size_t>(Labels_.Size()), false);
  Pinned_[static_cast<std::size_t>(element)] = pinned;
}

TFixedPairs TGridEditSession::RowPins() const { return RowFixedPairs(Labels_, Pinned_); }

void TGridEditSession::ResetPlacement() {
  // Takes the size from the target, so a new count must be set there before this is called.
  Labels_ = TRowLabels::Identity(Target_.ElementCount());
  Pinned_.assign(static_cast<std::size_t>(Labels_.Size()), false);
}

void TGridEditSession::NewProblem() {
  ResetPlacement();
  Stack_.clear();
}

void TGridEditSession::PlacementStep(std::vector<TCellEdit> edits, const TResultView& shown,
                                     const TRowLabels& labels, const QString& text) {
  auto step = std::make_unique<QUndoCommand>(text);
  // A child given a parent belongs to it, so the bare new does not leak: the step deletes its
  // children, whether it is pushed or dropped.
  if (!edits.empty()) new TEditCellsCommand(*this, std::move(edits), {}, step.get());
  auto* view = new TPlacementViewCommand(*this, Shown_, labels, shown, step.get());
  // A single child means there were no cell edits. If the labels and view are also unchanged, the
  // step is dropped here and leaves no empty entry in the history.
  if (step->childCount() == 1 && !view->Changes()) return;
  Stack_.push(step.release());
}

void TGridEditSession::ExchangeRolesStep() {
  const int n = ElementCount();
  std::vector<TCellEdit> edits;
  for (int row = 1; row <= n; ++row) {
    for (int col = 1; col <= n; ++col) {
      const QString c = Cell(TEditGrid::C, col, row);
      const QString d = Cell(TEditGrid::D, col, row);
      // Equal cells need no edit. For C "5" and D "7" two edits arise, C from 5 to 7 and D from 7
      // to 5, both from texts read before anything is written.
      if (c == d) continue;
      edits.push_back({TEditGrid::C, col, row, c, d});
      edits.push_back({TEditGrid::D, col, row, d, c});
    }
  }
  auto step = std::make_unique<QUndoCommand>(QStringLiteral("Поменять C и D местами"));
  if (!edits.empty()) new TEditCellsCommand(*this, std::move(edits), {}, step.get());
  // Added even when C and D hold the same texts, since labels and pins still change sides.
  new TRolesExchangedCommand(*this, step.get());
  if (Shown_ != nullptr) new TSwapPairsCommand(*Shown_, step.get());
  Stack_.push(step.release());
}

void TGridEditSession::RolesExchanged() {
  // Row k's position becomes its element: a pinned element's position is pinned now.
  std::vector<bool> pinned(Pinned_.size(), false);
  // Reads the old labels, which is why they are exchanged only after the loop. If row 0 pairs
  // element 2 with position 0 and element 2 is pinned, the new list has number 0 pinned, and row 0
  // then pairs element 0 with position 2.
  for (int k = 0; k < Labels_.Size(); ++k) {
    if (IsPinned(Labels_.Elements[static_cast<std::size_t>(k)]))
      pinned[static_cast<std::size_t>(Labels_.Positions[static_cast<std::size_t>(k)])] = true;
  }
  Pinned_ = std::move(pinned);
  Labels_ = Labels_.Exchanged();
}

void TGridEditSession::CellTyped(TEditGrid grid, int col, int row) {
  QString& copy = Copy(grid, col, row);
  const QString text = Target_.Cell(grid, col, row);
  // The cell already holds the new text and the copy the old one. If they agree, nothing was
  // changed and no step is made.
  if (copy == text) return;
  // Takes the old text from the copy, so it must be built before the copy is overwritten.
  const TCellEdit edit{grid, col, row, copy, text};
  copy = text;
  Stack_.push(new TTypeCommand(*this, edit));
}

void TGridEditSession::CellWritten(TEditGrid grid, int col, int row) {
  QString& copy = Copy(grid, col, row);
  const QString text = Target_.Cell(grid, col, row);
  // A write that leaves the text as it was keeps the undo history.
  if (copy == text) return;
  copy = text;
  // Undoing a step before this write would put back texts from before it.
  Stack_.clear();
}

TPastePlan TGridEditSession::Paste(TEditGrid grid, const TCellBlock& block, int col, int row,
                                   std::optional<int> newCount) {
  auto paste = std::make_unique<QUndoCommand>(QStringLiteral("Вставка"));
  int count = ElementCount();
  // A count equal to the present one is treated as none, so it neither resets the labels nor drops
  // the pins.
  if (newCount && *newCount != count) {
    new TKeepLabelsCommand(*this, paste.get());
    new TSetCountCommand(*this, count, *newCount, paste.get());
    count = *newCount;
  }
  // Planned for the count to come: the count command only runs at the push, so the session still
  // reports the old one here.
  TPastePlan plan = PlanPaste(*this, grid, block, col, row, count);
  if (!plan.Edits.empty()) new TEditCellsCommand(*this, std::move(plan.Edits), {}, paste.get());
  // The edits have been moved into the command; the caller gets back only the counts.
  plan.Edits.clear();
  // A paste that changes neither the count nor a cell leaves no step.
  if (paste->childCount() > 0) Stack_.push(paste.release());
  return plan;
}

void TGridEditSession::SetCountStep(int count) {
  if (count == ElementCount()) return;
  auto step = std::make_unique<QUndoCommand>(QStringLiteral("Количество элементов"));
  new TKeepLabelsCommand(*this, step.get());
  new TSetCountCommand(*this, ElementCount(), count, step.get());
  Stack_.push(step.release());
}

TResult<void, TGridFault> TGridEditSession::GridPositionsStep(const TGridPositions& positions) {
  const auto grid =
      CheckGridPositions(positions.Rows, positions.Cols, positions.Spacing, positions.Measure);
  // Returns before any command is built, so a refused grid changes neither cells nor history.
  if (!grid) return grid.Failure();
  const std::vector<std::int64_t> distances = GridDistances(*grid);
  // 3 rows by 4 columns make 12 positions, so D becomes a 12 x 12 matrix.
  const int n = grid->Rows() * grid->Cols();
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(distances.size()));
  for (std::int64_t d : distances) texts << QString::number(d);
  auto step = std::make_unique<QUndoCommand>(QStringLiteral("Позиции на сетке"));
  if (n != ElementCount()) {
    new TKeepLabelsCommand(*this, step.get());
    new TSetCountCommand(*this, ElementCount(), n, step.get());
  }
  std::vector<TCellEdit> edits = PlanFill(*this, TEditGrid::D, n, texts);
  if (!edits.empty()) new TEditCellsCommand(*this, std::move(edits), {}, step.get());
  // D's rows are now the grid's positions in their order: row k stands for position k.
  if (n == ElementCount()) {
    // Needed only when the count stays, because a count change resets the labels anyway. The
    // elements keep their labels, as C's rows do not move.
    TRowLabels labels = Labels_;
    labels.Positions = TRowLabels::Identity(n).Positions;
    if (labels != Labels_) {
      // The present result view is passed as the new one, so this step alters only the labels.
      new TPlacementViewCommand(*this, Shown_, std::move(labels),
                                Shown_ != nullptr ? Shown_->ResultView() : TResultView{},
                                step.get());
    }
  }
  if (step->childCount() > 0) Stack_.push(step.release());
  return {};
}

void TGridEditSession::EditStep(std::vector<TCellEdit> edits, const QString& text) {
  if (!edits.empty()) Stack_.push(new TEditCellsCommand(*this, std::move(edits), text));
}

// ---- TGridEditController -------------------------------------------------------------------

QString TGridEditController::CountQuestion(int k) {
  // One arg call replaces every %1: for k = 5 the text names the matrix 5 × 5 and the count 5.
  return QStringLiteral("Вставлена матрица %1 × %1. Установить число элементов %1?").arg(k);
}

QString TGridEditController::CellsLeftOutNote(int cells) {
  return QStringLiteral("Блок выходит за край таблицы: не вставлено ячеек: %1.").arg(cells);
}

QString TGridEditController::CellsReadOtherwiseNote(int cells) {
  return QStringLiteral(
             "Вставлено ячеек, которые программа прочтёт не так, как они записаны: %1. Они "
             "выделены цветом; подсказка ячейки говорит, как она читается.")
      .arg(cells);
}

// The grid is the Qt parent, so it deletes the controller, and the controller in turn its actions.
TGridEditController::TGridEditController(TStringGrid& grid, TEditGrid which,
                                         TGridEditSession& session, TDialogs& dialogs,
                                         TGridAndPictureDialogs& tools)
    : QObject(&grid),
      Grid_(grid),
      Which_(which),
      Session_(session),
      Dialogs_(dialogs),
      Tools_(tools) {
  const auto make = [this](const QString& text, const QList<QKeySequence>& keys,
                           const std::function<void()>& command) {
    auto* action = new QAction(text, this);
    action->setShortcuts(keys);
    // Limits the keys to the grid and its child widgets, such as an open cell editor. Two grids in
    // one window can then use the same keys without a clash.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (command) connect(action, &QAction::triggered, this, [this, command] { Run(command); });
    Grid_.addAction(action);
    return action;
  };
  CopyAction = make(QStringLiteral("&Копировать"), {QKeySequence::Copy}, [this] { Copy(); });
  PasteAction = make(QStringLiteral("&Вставить"), {QKeySequence::Paste}, [this] { Paste(); });
  DeleteAction =
      make(QStringLiteral("&Удалить"), {QKeySequence(Qt::Key_Delete)}, [this] { Delete(); });
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  // The context menu lists the grid's actions in the order they were added, so the separator must
  // go in between Delete and Undo.
  Grid_.addAction(separator);
  UndoAction = make(QStringLiteral("&Отменить"), {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                    [this] { Session_.Stack().undo(); });
  RedoAction =
      make(QStringLiteral("&Повторить"),
           {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
           [this] { Session_.Stack().redo(); });
  // The signals connected below report changes only, so the starting state is set by hand.
  // Controllers sharing a session follow the same stack.
  UndoAction->setEnabled(Session_.Stack().canUndo());
  RedoAction->setEnabled(Session_.Stack().canRedo());
  connect(&Session_.Stack(), &QUndoStack::canUndoChanged, UndoAction, &QAction::setEnabled);
  connect(&Session_.Stack(), &QUndoStack::canRedoChanged, RedoAction, &QAction::setEnabled);
  Grid_.setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(&Grid_.Model(), &QAbstractItemModel::dataChanged, this,
          &TGridEditController::DataChanged);
}

void TGridEditController::Run(const std::function<void()>& command) {
  RunGuarded(Dialogs_, [&] {
    // Comes first so that text still in the open editor reaches its cell. Copy then sees it, and
    // Undo takes back that typing and not the step before it.
    Grid_.CommitEditor();
    command();
  });
}

std::optional<TCellRange> TGridEditController::Selection() const {
  const QModelIndexList selected = Grid_.selectionModel()->selectedIndexes();
  std::optional<TCellRange> range;
  const auto include = [&](const QModelIndex& index) {
    // Model indexes leave out the fixed lines: with one fixed row and column, model cell (0, 0) is
    // grid cell (1, 1).
    const int col = index.column() + Grid_.FixedCols();
    const int row = index.row() + Grid_.FixedRows();
    if (!range) {
      range = TCellRange{col, row, col, row};
      return;
    }
    // Grows to the rectangle around all selected cells. Picking only (1, 1) and (3, 2) gives
    // columns 1 to 3 and rows 1 to 2, six cells, including those not selected.
    range->Left = std::min(range->Left, col);
    range->Right = std::max(range->Right, col);
    range->Top = std::min(range->Top, row);
    range->Bottom = std::max(range->Bottom, row);
  };
  for (const QModelIndex& index : selected) include(index);
  // The current cell stands in only when nothing is selected.
  if (!range && Grid_.currentIndex().isValid()) include(Grid_.currentIndex());
  return range;
}

void TGridEditController::Copy() {
  const std::optional<TCellRange> range = Selection();
  if (!range) return;
  QApplication::clipboard()->setText(FormatCellBlock(CopyCells(Session_, Which_, *range)));
}

void TGridEditController::Paste() { PasteText(QApplication::clipboard()->text()); }

void TGridEditController::PasteText(const QString& text) {
  const std::optional<TCellRange> range = Selection();
  if (!range) return;
  const TCellBlock block = ParseCellBlock(text);
  if (block.isEmpty()) return;
  std::optional<int> newCount =
      ProposedCount(block, range->Left, range->Top, Session_.ElementCount());
  // Declining does not cancel the paste; it goes on with the present count. The question comes
  // before the session is called, so nothing has changed while it is open.
  if (newCount && !Dialogs_.Confirm(CountQuestion(*newCount))) newCount.reset();
  const TPastePlan pasted = Session_.Paste(Which_, block, range->Left, range->Top, newCount);
  QStringList notes;
  if (pasted.CellsLeftOut > 0) notes << CellsLeftOutNote(pasted.CellsLeftOut);
  if (pasted.CellsReadOtherwise > 0) notes << CellsReadOtherwiseNote(pasted.CellsReadOtherwise);
  if (!notes.isEmpty()) Tools_.ShowNote(notes.join(QLatin1Char(' ')));
}

void TGridEditController::Delete() {
  const std::optional<TCellRange> range = Selection();
  if (!range) return;
  Session_.EditStep(PlanClear(Session_, Which_, *range), QStringLiteral("Удаление"));
}

void TGridEditController::DataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
  // The session's own writes update the copies themselves. This also stops a typing step, which
  // runs when pushed, from being recorded again.
  if (Session_.Applying()) return;
  // One cell with its editor open: the user typed. Anything else a command wrote.
  const bool typed = topLeft == bottomRight && Grid_.indexWidget(topLeft) != nullptr;
  // Both corners belong to the range, hence <=. When a written block is handled, the first cell
  // that differs ends the history and the others just bring their copies up to date.
  for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
    for (int c = topLeft.column(); c <= bottomRight.column(); ++c) {
      const int col = c + Grid_.FixedCols();
      const int row = r + Grid_.FixedRows();
      if (typed) {
        Session_.CellTyped(Which_, col, row);
      } else {
        Session_.CellWritten(Which_, col, row);
      }
    }
  }
}

}  // namespace tolvane
