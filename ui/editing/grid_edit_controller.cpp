/*
 * Turns edits of the two matrix grids into steps on one shared undo stack. A controller's action
 * works out the selected range, and the session plans the edits and pushes a command, which writes
 * back through the session's SetCell. While such a write runs, Applying() is true and DataChanged
 * ignores the model's signal. Other changes reach DataChanged and are sorted into typing, which
 * becomes a step, and outside writes, which empty the history. This relies on the session's copies
 * matching the grids' texts between changes.
 */
#include "editing/grid_edit_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>

#include "common/guarded_command.h"

namespace tolvane {

namespace {

// Counts a change under way for as long as it lives.
class TApplying {
 public:
  // A counter rather than a flag lets changes nest: when an inner one ends, depth goes from 2 to 1
  // and Applying() stays true. The destructor also lowers it when a write throws.
  explicit TApplying(int& depth) : Depth_(depth) { ++Depth_; }
  ~TApplying() { --Depth_; }
  TApplying(const TApplying&) = delete;
  TApplying& operator=(const TApplying&) = delete;

 private:
  int& Depth_;
};

}  // namespace

// ---- TGridEditSession ----------------------------------------------------------------------

TGridEditSession::TGridEditSession(TGridEditTarget& target) : Target_(target) {
  // Qt accepts an undo limit only while the stack is empty, so it is set before the first push.
  Stack_.setUndoLimit(GridUndoSteps);
  for (TEditGrid grid : {TEditGrid::C, TEditGrid::D}) {
    // The copies cover the largest grid, whatever the present count, so cells that appear when the
    // count grows already have one.
    for (int row = 0; row < MaxGridLines; ++row) {
      for (int col = 0; col < MaxGridLines; ++col)
        Copy(grid, col, row) = target.Cell(grid, col, row);
    }
  }
}

// Cells lie row by row, so col and row must both be below MaxGridLines; a larger col would land in
// the next row.
QString& TGridEditSession::Copy(TEditGrid grid, int col, int row) {
  return Copies_[grid == TEditGrid::C ? 0 : 1][static_cast<std::size_t>(row * MaxGridLines + col)];
}

QString TGridEditSession::Cell(TEditGrid grid, int col, int row) const {
  return Target_.Cell(grid, col, row);
}

// The signal this write raises is ignored, so the copy is brought up to date here. Left stale, it
// would give the next typed step the wrong old text.
void TGridEditSession::SetCell(TEditGrid grid, int col, int row, const QString& text) {
  const TApplying applying(Applying_);
  Target_.SetCell(grid, col, row, text);
  Copy(grid, col, row) = text;
}

int TGridEditSession::ElementCount() const { return Target_.ElementCount(); }

void TGridEditSession::SetElementCount(int count) {
  const TApplying applying(Applying_);
  Target_.SetElementCount(count);
}

void TGridEditSession::CellTyped(TEditGrid grid, int col, int row) {
  QString& copy = Copy(grid, col, row);
  const QString text = Target_.Cell(grid, col, row);
  // Committing an editor with its text unchanged adds no step.
  if (copy == text) return;
  // The grid already holds the new text, so the replaced one is taken from copy before the next
  // line overwrites it.
  const TCellEdit edit{grid, col, row, copy, text};
  copy = text;
  Stack_.push(new TTypeCommand(*this, edit));
}

void TGridEditSession::CellWritten(TEditGrid grid, int col, int row) {
  QString& copy = Copy(grid, col, row);
  const QString text = Target_.Cell(grid, col, row);
  // Writing the text a cell already has leaves the undo history alone.
  if (copy == text) return;
  copy = text;
  // Undoing a step before this write would put back texts from before it.
  Stack_.clear();
}

TPastePlan TGridEditSession::Paste(TEditGrid grid, const TCellBlock& block, int col, int row,
                                   std::optional<int> newCount) {
  // An empty parent command groups the children into one step. Qt redoes children in the order
  // they were added and undoes them in reverse, so the count is set before the cells are filled
  // and put back after they are restored.
  auto paste = std::make_unique<QUndoCommand>(QStringLiteral("Вставка"));
  int count = ElementCount();
  if (newCount && *newCount != count) {
    new TSetCountCommand(*this, count, *newCount, paste.get());
    count = *newCount;
  }
  // Nothing has run yet: the target still has its old count, so the planned one is passed in.
  TPastePlan plan = PlanPaste(*this, grid, block, col, row, count);
  if (!plan.Edits.empty()) new TEditCellsCommand(*this, std::move(plan.Edits), {}, paste.get());
  // A moved-from vector has no promised content; clearing it makes the returned plan's Edits
  // surely empty.
  plan.Edits.clear();
  // push takes ownership and runs redo at once. A paste that changes nothing is dropped instead,
  // as pushing it would add an empty step and discard the steps waiting for redo.
  if (paste->childCount() > 0) Stack_.push(paste.release());
  return plan;
}

void TGridEditSession::SetCountStep(int count) {
  if (count != ElementCount()) Stack_.push(new TSetCountCommand(*this, ElementCount(), count));
}

TResult<void, TGridFault> TGridEditSession::GridPositionsStep(const TGridPositions& positions) {
  // The check comes before any command is built, so a refusal leaves the grids and the history as
  // they were.
  const auto grid =
      CheckGridPositions(positions.Rows, positions.Cols, positions.Spacing, positions.Measure);
  if (!grid) return grid.Failure();
  const std::vector<std::int64_t> distances = GridDistances(*grid);
  // Each grid point is one position: 2 rows of 3 columns make 6 elements.
  const int n = grid->Rows() * grid->Cols();
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(distances.size()));
  for (std::int64_t d : distances) texts << QString::number(d);
  auto step = std::make_unique<QUndoCommand>(QStringLiteral("Позиции на сетке"));
  if (n != ElementCount()) new TSetCountCommand(*this, ElementCount(), n, step.get());
  std::vector<TCellEdit> edits = PlanFill(*this, TEditGrid::D, n, texts);
  if (!edits.empty()) new TEditCellsCommand(*this, std::move(edits), {}, step.get());
  if (step->childCount() > 0) Stack_.push(step.release());
  return {};
}

void TGridEditSession::EditStep(std::vector<TCellEdit> edits, const QString& text) {
  if (!edits.empty()) Stack_.push(new TEditCellsCommand(*this, std::move(edits), text));
}

// ---- TGridEditController -------------------------------------------------------------------

QString TGridEditController::CountQuestion(int k) {
  // arg replaces every %1 at once, so k = 4 fills all three places.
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
    // The shortcut acts while this grid or a child of it has the focus, so both grids can use the
    // same keys without ambiguity.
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
  Grid_.addAction(separator);
  UndoAction = make(QStringLiteral("&Отменить"), {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                    [this] { Session_.Stack().undo(); });
  RedoAction =
      make(QStringLiteral("&Повторить"),
           {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
           [this] { Session_.Stack().redo(); });
  // The signals connected below report later changes only, so the present state is set by hand.
  UndoAction->setEnabled(Session_.Stack().canUndo());
  RedoAction->setEnabled(Session_.Stack().canRedo());
  connect(&Session_.Stack(), &QUndoStack::canUndoChanged, UndoAction, &QAction::setEnabled);
  connect(&Session_.Stack(), &QUndoStack::canRedoChanged, RedoAction, &QAction::setEnabled);
  Grid_.setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(&Grid_.Model(), &QAbstractItemModel::dataChanged, this,
          &TGridEditController::DataChanged);
}

// The editor is committed before the command, so text still being typed is recorded first and the
// command then works on it.
void TGridEditController::Run(const std::function<void()>& command) {
  RunGuarded(Dialogs_, [&] {
    Grid_.CommitEditor();
    command();
  });
}

// The result is the bounding rectangle: with (1, 1) and (3, 2) selected it spans columns 1 to 3
// and rows 1 to 2, unselected cells included. Model indices leave out the fixed lines, so index
// (0, 0) becomes cell (1, 1) when one row and one column are fixed.
std::optional<TCellRange> TGridEditController::Selection() const {
  const QModelIndexList selected = Grid_.selectionModel()->selectedIndexes();
  std::optional<TCellRange> range;
  const auto include = [&](const QModelIndex& index) {
    const int col = index.column() + Grid_.FixedCols();
    const int row = index.row() + Grid_.FixedRows();
    if (!range) {
      range = TCellRange{col, row, col, row};
      return;
    }
    range->Left = std::min(range->Left, col);
    range->Right = std::max(range->Right, col);
    range->Top = std::min(range->Top, row);
    range->Bottom = std::max(range->Bottom, row);
  };
  for (const QModelIndex& index : selected) include(index);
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
  // Declining the question does not cancel the paste; it goes on with the present count.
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
  if (Session_.Applying()) return;
  // One cell with its editor open: the user typed. Anything else a command wrote.
  const bool typed = topLeft == bottomRight && Grid_.indexWidget(topLeft) != nullptr;
  // Every cell of the range is visited because each has its own copy to compare and refresh.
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
