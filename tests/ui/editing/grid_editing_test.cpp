// Copy, paste, delete and undo in the matrix grids, on a stand-in for the window's grids:
// clipboard text as spreadsheets write it, blocks past the grid's edge, the proposed count, and
// undo and redo across pastes, typing and count changes.
#include <QTest>
#include <QUndoStack>
#include <array>

#include "editing/grid_editing.h"
#include "editing/string_grid.h"

namespace tolvane {

namespace {

// Two cell stores and a count, as the window has them.
class TFakeTarget : public TGridEditTarget {
 public:
  QString Cell(TEditGrid grid, int col, int row) const override {
    return Cells(grid)[Index(col, row)];
  }
  void SetCell(TEditGrid grid, int col, int row, const QString& text) override {
    Cells(grid)[Index(col, row)] = text;
  }
  int ElementCount() const override { return Count; }
  void SetElementCount(int count) override { Count = count; }

  // The n x n entry texts of grid, row by row.
  QStringList Entries(TEditGrid grid, int n) const {
    QStringList texts;
    for (int row = 1; row <= n; ++row) {
      for (int col = 1; col <= n; ++col) texts << Cell(grid, col, row);
    }
    return texts;
  }

  int Count = 4;

 private:
  using TStore = std::array<QString, MaxGridLines * MaxGridLines>;
  static std::size_t Index(int col, int row) {
    return static_cast<std::size_t>(row * MaxGridLines + col);
  }
  TStore& Cells(TEditGrid grid) { return grid == TEditGrid::C ? C_ : D_; }
  const TStore& Cells(TEditGrid grid) const { return grid == TEditGrid::C ? C_ : D_; }

  TStore C_;
  TStore D_;
};

// Pastes as the window does: a macro of an optional count change and the cells.
int Paste(QUndoStack& stack, TFakeTarget& target, TEditGrid grid, const QString& text, int col,
          int row, std::optional<int> newCount = {}) {
  const TCellBlock block = ParseCellBlock(text);
  auto* paste = new QUndoCommand(QStringLiteral("Вставка"));
  int count = target.ElementCount();
  if (newCount) {
    new TSetCountCommand(target, count, *newCount, paste);
    count = *newCount;
  }
  const TPastePlan plan = PlanPaste(target, grid, block, col, row, count);
  new TEditCellsCommand(target, plan.Edits, QString(), paste);
  stack.push(paste);
  return plan.CellsLeftOut;
}

}  // namespace

class GridEditingTest : public QObject {
  Q_OBJECT

 private slots:
  // The clipboard's text goes through the core's reader (its cases are there) and back to
  // the grid's text unchanged, Cyrillic and no-break spaces included.
  void ParsesClipboardText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TCellBlock>("block");
    QTest::newRow("tabs, CRLF") << "1\t2\r\n3\t4" << TCellBlock{{"1", "2"}, {"3", "4"}};
    QTest::newRow("Cyrillic, no-break spaces")
        << QStringLiteral("\u00A0да\u00A0\t1\u00A0234\nнет;\n")
        << TCellBlock{{QStringLiteral("да"), QStringLiteral("1\u00A0234")},
                      {QStringLiteral("нет")}};
    QTest::newRow("nothing") << "" << TCellBlock{};
  }
  void ParsesClipboardText() {
    QFETCH(QString, text);
    QFETCH(TCellBlock, block);
    QCOMPARE(ParseCellBlock(text), block);
  }

  void CopyThenPasteGivesTheSameCells() {
    TFakeTarget target;
    target.Count = 5;
    for (int row = 1; row <= 5; ++row) {
      for (int col = 1; col <= 5; ++col) {
        target.SetCell(TEditGrid::C, col, row, QString::number(row * 10 + col));
      }
    }
    target.SetCell(TEditGrid::C, 3, 2, QString());  // an empty cell travels as one
    const TCellRange range{2, 1, 4, 3};
    const QString text = FormatCellBlock(CopyCells(target, TEditGrid::C, range));
    QCOMPARE(text, QStringLiteral("12\t13\t14\n22\t\t24\n32\t33\t34\n"));

    QUndoStack stack;
    QCOMPARE(Paste(stack, target, TEditGrid::D, text, 2, 3), 0);
    for (int row = 1; row <= 3; ++row) {
      for (int col = 2; col <= 4; ++col) {
        QCOMPARE(target.Cell(TEditGrid::D, col, row + 2), target.Cell(TEditGrid::C, col, row));
      }
    }
    QCOMPARE(target.Cell(TEditGrid::D, 1, 3), QString());  // nothing beside the block
  }

  void BlockPastTheEdgeIsCut() {
    TFakeTarget target;
    target.Count = 4;
    QUndoStack stack;
    // A 3 x 3 block at (3, 3) of a 4 x 4 grid: 2 x 2 cells land, 5 are left out.
    QCOMPARE(Paste(stack, target, TEditGrid::C, "1\t2\t3\n4\t5\t6\n7\t8\t9\n", 3, 3), 5);
    QCOMPARE(target.Entries(TEditGrid::C, 4),
             QStringList({"", "", "", "", "", "", "", "", "", "", "1", "2", "", "", "4", "5"}));
    // Nothing is written past the edge either, even where the store has room.
    QCOMPARE(target.Cell(TEditGrid::C, 5, 3), QString());
    QCOMPARE(target.Cell(TEditGrid::C, 3, 5), QString());
  }

  void ProposesTheCountOfASquareBlockAtTheFirstCell_data() {
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("square");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("proposed");  // 0: none
    QTest::newRow("6 x 6 into 4") << 6 << 1 << true << 4 << 6;
    QTest::newRow("3 x 3 into 5") << 3 << 1 << true << 5 << 3;
    QTest::newRow("50 x 50 into 4") << 50 << 1 << true << 4 << 50;
    QTest::newRow("same count") << 4 << 1 << true << 4 << 0;
    QTest::newRow("not at the first cell") << 6 << 2 << true << 4 << 0;
    QTest::newRow("not square") << 6 << 1 << false << 4 << 0;
    QTest::newRow("2 x 2 is too small") << 2 << 1 << true << 4 << 0;
    QTest::newRow("51 x 51 is too large") << 51 << 1 << true << 4 << 0;
  }
  void ProposesTheCountOfASquareBlockAtTheFirstCell() {
    QFETCH(int, k);
    QFETCH(int, col);
    QFETCH(bool, square);
    QFETCH(int, count);
    QFETCH(int, proposed);
    TCellBlock block;
    for (int row = 0; row < k; ++row) {
      QStringList cells;
      for (int c = 0; c < (square || row > 0 ? k : k - 1); ++c) cells << QStringLiteral("1");
      block.append(cells);
    }
    QCOMPARE(ProposedCount(block, col, 1, count).value_or(0), proposed);
  }

  void UndoAndRedoAcrossPasteTypingAndCountChange() {
    TFakeTarget target;
    target.Count = 3;
    for (int k = 0; k < 9; ++k) target.SetCell(TEditGrid::C, k % 3 + 1, k / 3 + 1, "0");
    const QStringList start = target.Entries(TEditGrid::C, 5);
    QUndoStack stack;
    stack.setUndoLimit(GridUndoSteps);

    // Typing "4", "42" in one cell is one step.
    target.SetCell(TEditGrid::C, 2, 2, "4");
    stack.push(new TTypeCommand(target, {TEditGrid::C, 2, 2, "0", "4"}));
    target.SetCell(TEditGrid::C, 2, 2, "42");
    stack.push(new TTypeCommand(target, {TEditGrid::C, 2, 2, "4", "42"}));
    QCOMPARE(stack.count(), 1);
    const QStringList typed = target.Entries(TEditGrid::C, 5);

    // A 5 x 5 block at the first cell, with the count set to 5 in the same step.
    QString block;
    for (int row = 1; row <= 5; ++row) {
      for (int col = 1; col <= 5; ++col) block += QString::number(row * col) + "\t";
      block += "\r\n";
    }
    QCOMPARE(Paste(stack, target, TEditGrid::C, block, 1, 1, 5), 0);
    QCOMPARE(target.Count, 5);
    const QStringList pasted = target.Entries(TEditGrid::C, 5);
    QCOMPARE(pasted.at(24), QStringLiteral("25"));

    // Delete a 2 x 2 range.
    stack.push(new TEditCellsCommand(target, PlanClear(target, TEditGrid::C, {4, 4, 5, 5}), "x"));
    QCOMPARE(target.Cell(TEditGrid::C, 5, 5), QString());
    QCOMPARE(stack.count(), 3);

    stack.undo();
    QCOMPARE(target.Entries(TEditGrid::C, 5), pasted);
    stack.undo();
    QCOMPARE(target.Count, 3);
    QCOMPARE(target.Entries(TEditGrid::C, 5), typed);
    stack.undo();
    QCOMPARE(target.Entries(TEditGrid::C, 5), start);
    QVERIFY(!stack.canUndo());
    stack.redo();
    stack.redo();
    QCOMPARE(target.Count, 5);
    QCOMPARE(target.Entries(TEditGrid::C, 5), pasted);
  }

  void KeepsAtLeastAHundredSteps() {
    TFakeTarget target;
    QUndoStack stack;
    stack.setUndoLimit(GridUndoSteps);
    for (int step = 1; step <= 150; ++step) {
      const TPastePlan plan = PlanPaste(target, TEditGrid::D, ParseCellBlock(QString::number(step)),
                                        1 + step % 2, 1, target.Count);
      stack.push(new TEditCellsCommand(target, plan.Edits, "p"));
    }
    for (int step = 0; step < 150; ++step) stack.undo();
    QCOMPARE(target.Cell(TEditGrid::D, 1, 1), QString());
    QCOMPARE(target.Cell(TEditGrid::D, 2, 1), QString());
  }

  void TypingBackToTheOldTextLeavesNoStep() {
    TFakeTarget target;
    QUndoStack stack;
    target.SetCell(TEditGrid::D, 1, 1, "7");
    stack.push(new TTypeCommand(target, {TEditGrid::D, 1, 1, "", "7"}));
    target.SetCell(TEditGrid::D, 1, 1, "");
    stack.push(new TTypeCommand(target, {TEditGrid::D, 1, 1, "7", ""}));
    QCOMPARE(stack.count(), 0);
    // Another cell is another step.
    target.SetCell(TEditGrid::D, 2, 1, "1");
    stack.push(new TTypeCommand(target, {TEditGrid::D, 2, 1, "", "1"}));
    target.SetCell(TEditGrid::D, 1, 1, "2");
    stack.push(new TTypeCommand(target, {TEditGrid::D, 1, 1, "", "2"}));
    QCOMPARE(stack.count(), 2);
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::GridEditingTest)
#include "grid_editing_test.moc"
