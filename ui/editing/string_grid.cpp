/*
 * Keeps a fixed square store of cell texts and shows part of it through a Qt table view, with the
 * fixed row and column served as headers. Grid coordinates count the fixed cells and model indexes
 * do not, so the code shifts by the fixed counts wherever the two meet. A keystroke goes from the
 * line editor through the delegate into the model, whose change signal comes back to the editor as
 * an echo that must not disturb it. Resizing changes what is shown and leaves the stored texts
 * alone, so they reappear when the grid grows again.
 */
#include "editing/string_grid.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionHeader>
#include <stdexcept>
#include <string>

namespace tolvane {

// ---- TStringGridModel ----------------------------------------------------------------------

TStringGridModel::TStringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// The limit is the size of the store, not the size on show, so hidden cells can be read and
// written.
void TStringGridModel::CheckLine(int line) {
  if (line < 0 || line >= MaxGridLines) {
    throw std::out_of_range("grid cell index " + std::to_string(line) + " outside 0 .. " +
                            std::to_string(MaxGridLines - 1));
  }
}

QString& TStringGridModel::At(int col, int row) {
  CheckLine(col);
  CheckLine(row);
  // Rows lie one after another at the full store width, whatever the shown size: column 2 of row 3
  // is at 3 * 51 + 2 = 155. That is why a resize moves no text.
  return Cells_[static_cast<std::size_t>(row * MaxGridLines + col)];
}

const QString& TStringGridModel::At(int col, int row) const {
  CheckLine(col);
  CheckLine(row);
  return Cells_[static_cast<std::size_t>(row * MaxGridLines + col)];
}

QString TStringGridModel::Cell(int col, int row) const { return At(col, row); }

void TStringGridModel::SetCell(int col, int row, const QString& text) {
  QString& cell = At(col, row);
  // Unchanged text sends no signal, which spares the view and an open editor a needless update.
  if (cell == text) return;
  // Stored before the signals below, because the view reads the cell again when they arrive.
  cell = text;
  // Tell the view about the cell if it is on show, as an item or as a header.
  const bool colShown = col < ColCount_;
  const bool rowShown = row < RowCount_;
  if (!colShown || !rowShown) return;
  // With one fixed column and one fixed row, the cell at column 3, row 2 is the item at model row
  // 1, column 2. The corner cell matches none of the three branches and sends no signal.
  if (col >= FixedCols_ && row >= FixedRows_) {
    const QModelIndex at = index(row - FixedRows_, col - FixedCols_);
    emit dataChanged(at, at,
                     {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole, Qt::BackgroundRole,
                      Qt::AccessibleDescriptionRole});
  } else if (row == 0 && col >= FixedCols_) {
    emit headerDataChanged(Qt::Horizontal, col - FixedCols_, col - FixedCols_);
  } else if (col == 0 && row >= FixedRows_) {
    emit headerDataChanged(Qt::Vertical, row - FixedRows_, row - FixedRows_);
  }
}

void TStringGridModel::Resize(int newColCount, int newRowCount, int newFixedCols,
                              int newFixedRows) {
  // Both checks come before the first change, so a throw leaves the grid as it was.
  if (newColCount < 0 || newColCount > MaxGridLines || newRowCount < 0 ||
      newRowCount > MaxGridLines) {
    throw std::out_of_range("grid size " + std::to_string(newColCount) + " x " +
                            std::to_string(newRowCount) + " outside 0 .. " +
                            std::to_string(MaxGridLines));
  }
  if (newFixedCols < 0 || newFixedRows < 0 || newFixedCols > 1 || newFixedRows > 1) {
    throw std::out_of_range("a grid has at most one fixed column and one fixed row");
  }
  // A new fixed count shifts which stored cell every item stands for, so the view is told to start
  // afresh instead of being sent inserted or removed lines.
  if (newFixedCols != FixedCols_ || newFixedRows != FixedRows_) {
    beginResetModel();
    ColCount_ = newColCount;
    RowCount_ = newRowCount;
    FixedCols_ = newFixedCols;
    FixedRows_ = newFixedRows;
    endResetModel();
    return;
  }
  // Only the counts change: insert or remove whole rows and columns, so that the view keeps
  // the sizes of the sections that stay.
  const int oldCols = columnCount();
  // The view counts without the fixed column. From 5 to 8 grid columns with one fixed, it goes
  // from 4 to 7 and columns 4 .. 6 are inserted; from 5 to 3, it goes from 4 to 2 and columns 2 ..
  // 3 are removed.
  const int newCols = std::max(0, newColCount - FixedCols_);
  if (newCols > oldCols) {
    beginInsertColumns(QModelIndex(), oldCols, newCols - 1);
    // The count has to change between the begin and end calls, since columnCount reads it and Qt
    // expects the old size before and the new size after.
    ColCount_ = newColCount;
    endInsertColumns();
  } else if (newCols < oldCols) {
    beginRemoveColumns(QModelIndex(), newCols, oldCols - 1);
    ColCount_ = newColCount;
    endRemoveColumns();
  } else {
    // The view's count can stay while the grid's changes: with one fixed column, 0 and 1 grid
    // columns both leave no items. The new count still has to be kept.
    ColCount_ = newColCount;
  }
  // The rows follow the columns as a change of their own, by the same rule.
  const int oldRows = rowCount();
  const int newRows = std::max(0, newRowCount - FixedRows_);
  if (newRows > oldRows) {
    beginInsertRows(QModelIndex(), oldRows, newRows - 1);
    RowCount_ = newRowCount;
    endInsertRows();
  } else if (newRows < oldRows) {
    beginRemoveRows(QModelIndex(), newRows, oldRows - 1);
    RowCount_ = newRowCount;
    endRemoveRows();
  } else {
    RowCount_ = newRowCount;
  }
}

void TStringGridModel::SetColCount(int count) { Resize(count, RowCount_, FixedCols_, FixedRows_); }
void TStringGridModel::SetRowCount(int count) { Resize(ColCount_, count, FixedCols_, FixedRows_); }
void TStringGridModel::SetFixedCols(int count) { Resize(ColCount_, RowCount_, count, FixedRows_); }
void TStringGridModel::SetFixedRows(int count) { Resize(ColCount_, RowCount_, FixedCols_, count); }

int TStringGridModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a table have no children, so the answer is 0 there.
  return parent.isValid() ? 0 : std::max(0, RowCount_ - FixedRows_);
}

int TStringGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(0, ColCount_ - FixedCols_);
}

void TStringGridModel::SetEntryNote(TCellNote note, const QColor& colour) {
  Note_ = std::move(note);
  NoteColour_ = colour;
  // An empty model has no valid first and last index to report. Otherwise the whole range is
  // redrawn, as a new note rule can affect cells whose text has not changed.
  if (rowCount() > 0 && columnCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QVariant TStringGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const QString& text = At(index.column() + FixedCols_, index.row() + FixedRows_);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return text;
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
    case Qt::BackgroundRole: {
      // The note is worked out from the present text at each request and not stored, so it follows
      // edits by itself. An empty note gives no colour, tool tip or description.
      const QString note = Note_ ? Note_(text) : QString();
      if (note.isEmpty()) return {};
      if (role == Qt::BackgroundRole) return NoteColour_;
      return note;
    }
    default:
      return {};
  }
}

bool TStringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  // Goes through SetCell, so an edit in the view and a call from code store and signal in the same
  // way.
  SetCell(index.column() + FixedCols_, index.row() + FixedRows_, value.toString());
  return true;
}

QVariant TStringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (FixedRows_ == 0) return {};
    // Section 0 is the first column after the fixed one, and its caption is the text stored in row
    // 0 of that column. Without a fixed row that text belongs to an ordinary item.
    return At(section + FixedCols_, 0);
  }
  if (FixedCols_ == 0) return {};
  return At(0, section + FixedRows_);
}

Qt::ItemFlags TStringGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// ---- TImmediateCommitDelegate --------------------------------------------------------------

QWidget* TImmediateCommitDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  // Other kinds of editor keep Qt's usual commit at the end of editing.
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // textEdited fires for the user's edits only, not for setText from the model.
    connect(line, &QLineEdit::textEdited, this,
            [this, line] { emit const_cast<TImmediateCommitDelegate*>(this)->commitData(line); });
  }
  return editor;
}

// Runs also as the answer to the editor's own commit. The text then equals the editor's and
// nothing is set; when the cell was changed from elsewhere, the open editor takes the new text.
void TImmediateCommitDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    const QString text = index.data(Qt::EditRole).toString();
    // setText would move the cursor to the end on every keystroke's echo.
    if (line->text() != text) line->setText(text);
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

// ---- TStringGrid ---------------------------------------------------------------------------

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent) {
  // The widths must be filled before UpdateHeaders reads the first one at the end of the
  // constructor.
  FixedColWidths_.fill(DefaultColWidth);
  setModel(&Model_);
  setItemDelegate(&Delegate_);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setShowGrid(true);
  // With Qt's own Tab navigation off, Tab moves between controls and not from cell to cell.
  setTabKeyNavigation(false);
  setCornerButtonEnabled(false);
  // Qt gives the corner button no accessor, so it is looked up among the view's direct children.
  // The result may be null, hence the check before the filter is installed.
  Corner_ = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
  if (Corner_ != nullptr) Corner_->installEventFilter(this);
  setWordWrap(false);

  for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(4);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  horizontalHeader()->setDefaultSectionSize(DefaultColWidth);
  verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
  horizontalHeader()->setFixedHeight(DefaultRowHeight);
  UpdateHeaders();
}

bool TStringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (trigger == QAbstractItemView::SelectedClicked) {
    // The editor opens with its text selected, as after the delay, so typing replaces it.
    return QTableView::edit(index, QAbstractItemView::EditKeyPressed, nullptr);
  }
  return QTableView::edit(index, trigger, event);
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Corner_ || event->type() != QEvent::Paint) {
    return QTableView::eventFilter(watched, event);
  }
  QStyleOptionHeader option;
  option.initFrom(Corner_);
  // Drawn as the header sections beside it are (enabled), first of the row.
  option.state |= QStyle::State_Enabled;
  option.rect = Corner_->rect();
  option.orientation = Qt::Horizontal;
  option.position = QStyleOptionHeader::Beginning;
  // Qt allows painting on a widget only while its paint event is handled, which is the case here.
  QPainter painter(Corner_);
  Corner_->style()->drawControl(QStyle::CE_Header, &option, &painter, Corner_);
  // True ends the event here, so the button does not paint itself over the header section.
  return true;
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    // Shift+Tab usually arrives as Backtab, but Tab with Shift held also goes back.
    focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  QTableView::keyPressEvent(event);
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const bool next = hint == QAbstractItemDelegate::EditNextItem;
  if (!next && hint != QAbstractItemDelegate::EditPreviousItem) {
    QTableView::closeEditor(editor, hint);
    return;
  }
  // The delegate has committed the text already; the focus comes back here, then moves on.
  QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
  focusNextPrevChild(next);
}

// Has to run after a change of the fixed counts or of the fixed column's width. One width is
// enough, since the model takes at most one fixed column.
void TStringGrid::UpdateHeaders() {
  horizontalHeader()->setVisible(FixedRows() > 0);
  verticalHeader()->setVisible(FixedCols() > 0);
  verticalHeader()->setFixedWidth(FixedColWidths_[0]);
}

void TStringGrid::SetColCount(int count) { Model_.SetColCount(count); }
void TStringGrid::SetRowCount(int count) { Model_.SetRowCount(count); }

void TStringGrid::SetFixedCols(int count) {
  Model_.SetFixedCols(count);
  UpdateHeaders();
}

void TStringGrid::SetFixedRows(int count) {
  Model_.SetFixedRows(count);
  UpdateHeaders();
}

int TStringGrid::ColWidth(int col) const {
  // The fixed column is the vertical header and has no section, so its width is kept apart. With
  // one fixed column, grid column 3 is section 2.
  if (col < FixedCols()) return FixedColWidths_[static_cast<std::size_t>(col)];
  return horizontalHeader()->sectionSize(col - FixedCols());
}

void TStringGrid::SetColWidth(int col, int width) {
  if (col < FixedCols()) {
    FixedColWidths_[static_cast<std::size_t>(col)] = width;
    UpdateHeaders();
    return;
  }
  horizontalHeader()->resizeSection(col - FixedCols(), width);
}

void TStringGrid::CommitEditor() {
  // The open editor is found through the current cell; with none open, nothing happens.
  if (QWidget* editor = indexWidget(currentIndex())) commitData(editor);
}

}  // namespace tolvane
