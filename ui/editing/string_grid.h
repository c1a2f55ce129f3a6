// TStringGrid: a grid of free text cells addressed (column, row) from 0, with fixed header
// rows and columns. The grid keeps the text of every cell it was given, also of cells outside
// its current size, and each keystroke in a cell editor is the cell's text at once.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <functional>

namespace tolvane {

// Largest number of columns or rows a grid can have: 50 elements plus the header.
inline constexpr int MaxGridLines = 51;

// The cell store behind a grid: MaxGridLines x MaxGridLines texts, of which the current
// ColCount x RowCount are shown. Fixed cells are served as header data, the others as items.
class TStringGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TStringGridModel(QObject* parent = nullptr);

  int ColCount() const { return ColCount_; }
  int RowCount() const { return RowCount_; }
  int FixedCols() const { return FixedCols_; }
  int FixedRows() const { return FixedRows_; }
  void SetColCount(int count);
  void SetRowCount(int count);
  void SetFixedCols(int count);
  void SetFixedRows(int count);

  // Text of cell (col, row); any cell of the store, shown or not.
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);

  // A note on an entry cell's text (empty: none). A cell with a note is drawn on colour and
  // shows the note as its tool tip and its description for screen readers.
  using TCellNote = std::function<QString(const QString& text)>;
  void SetEntryNote(TCellNote note, const QColor& colour);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  static void CheckLine(int line);
  QString& At(int col, int row);
  const QString& At(int col, int row) const;
  void Resize(int newColCount, int newRowCount, int newFixedCols, int newFixedRows);

  std::array<QString, MaxGridLines * MaxGridLines> Cells_;
  TCellNote Note_;
  QColor NoteColour_;
  int ColCount_ = 5;
  int RowCount_ = 5;
  int FixedCols_ = 1;
  int FixedRows_ = 1;
};

// Commits the editor's text to the model on every keystroke, and leaves the editor (and its
// cursor) alone when the model hands back the text it already shows.
class TImmediateCommitDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
};

// The grid widget: fixed rows and columns are the view's headers (not editable, not
// selectable, their section edges drag to resize rows and columns); the other cells are
// editable, with range selection and grid lines. Tab, Shift+Tab and Ctrl+Tab leave the grid for
// the next or previous control of the window's tab order, also from an open cell editor (whose
// text stays in the cell); the arrows move between cells.
class TStringGrid : public QTableView {
  Q_OBJECT

 public:
  static constexpr int DefaultColWidth = 40;
  static constexpr int DefaultRowHeight = 20;

  explicit TStringGrid(QWidget* parent = nullptr);

  int ColCount() const { return Model_.ColCount(); }
  int RowCount() const { return Model_.RowCount(); }
  int FixedCols() const { return Model_.FixedCols(); }
  int FixedRows() const { return Model_.FixedRows(); }
  void SetColCount(int count);
  void SetRowCount(int count);
  void SetFixedCols(int count);
  void SetFixedRows(int count);

  QString Cell(int col, int row) const { return Model_.Cell(col, row); }
  void SetCell(int col, int row, const QString& text) { Model_.SetCell(col, row, text); }

  // Width of column col, fixed columns included.
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);

  // Hands the text of an open cell editor to the cell (it normally is already there).
  void CommitEditor();

  TStringGridModel& Model() { return Model_; }

  using QTableView::edit;

  // The cell over the header column and left of the header row.
  QWidget* CornerCell() const { return Corner_; }

 protected:
  // A click on the selected cell opens its editor at once. Qt waits a double-click interval
  // first, and keys typed meanwhile were lost.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  // Draws the corner cell as the first header section, with the line between it and «1» that
  // Qt leaves out.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Ctrl+Tab and Ctrl+Shift+Tab, which Qt leaves to the view, leave the grid as Tab does.
  void keyPressEvent(QKeyEvent* event) override;
  // Tab in a cell editor ends the editing and leaves the grid, instead of editing the next cell.
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  void UpdateHeaders();

  TStringGridModel Model_;
  TImmediateCommitDelegate Delegate_;
  QWidget* Corner_ = nullptr;
  std::array<int, MaxGridLines> FixedColWidths_{};
};

}  // namespace tolvane
