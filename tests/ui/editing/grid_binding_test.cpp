// The grid stand-in and the grid binding: dimensions and headers, kept text, clearing, the
// matrix and result writers and the reader's conversion.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "editing/grid_binding.h"
#include "editing/string_grid.h"
#include "problem/work_matrices.h"

namespace tolvane {

// Drives live TStringGrid widgets through the functions of the grid binding and checks the outcome
// both as stored text and as what the Qt model and headers show. Two coordinate orders meet here:
// Cell and SetCell take (column, row) with the headers at 0, while model()->index takes (row,
// column) and leaves the headers out, so in a matrix grid Cell(2, 3) is index(2, 1). A matrix
// entry (i, j) is matrix[i].Values[j] and belongs to Cell(j, i). The slots build their own grids
// and share no state, so they can run singly or in any order.
class GridBindingTest : public QObject {
  Q_OBJECT

 private slots:
  // The size given to SetupGrid counts the header line: 7 means one fixed row and column plus
  // entries 1 to 6. Two cells are filled beforehand to prove that resizing rewrites the header
  // numbers and nothing else.
  void SetupMatrixGridDimensionsAndHeaders() {
    TStringGrid grid;
    grid.SetCell(0, 0, QStringLiteral("corner"));
    grid.SetCell(2, 3, QStringLiteral("keep"));
    SetupGrid(grid, TGridKind::Matrix, 7);
    QCOMPARE(grid.ColCount(), 7);
    QCOMPARE(grid.RowCount(), 7);
    QCOMPARE(grid.FixedCols(), 1);
    QCOMPARE(grid.FixedRows(), 1);
    for (int k = 1; k <= 6; ++k) {
      QCOMPARE(grid.Cell(0, k), QString::number(k));
      QCOMPARE(grid.Cell(k, 0), QString::number(k));
    }
    QCOMPARE(grid.Cell(0, 0), QStringLiteral("corner"));  // never written
    QCOMPARE(grid.Cell(2, 3), QStringLiteral("keep"));    // entries untouched
    // The view shows n x n items under headers reading 1 .. n.
    QCOMPARE(grid.model()->rowCount(), 6);
    QCOMPARE(grid.model()->columnCount(), 6);
    QCOMPARE(grid.model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("6"));
    QCOMPARE(grid.model()->headerData(5, Qt::Vertical).toString(), QStringLiteral("6"));
    QCOMPARE(grid.model()->index(2, 1).data().toString(), QStringLiteral("keep"));
  }

  // A result grid has no fixed column, so both of its columns are items and only the row index
  // shifts by one. SetupGrid leaves the column count to the caller, which is why the two setters
  // run first.
  void SetupResultGridKeepsTwoColumns() {
    TStringGrid grid;
    grid.SetFixedCols(0);
    grid.SetColCount(2);
    SetupGrid(grid, TGridKind::Result, 5);
    QCOMPARE(grid.ColCount(), 2);
    QCOMPARE(grid.RowCount(), 5);
    QCOMPARE(grid.FixedCols(), 0);
    QCOMPARE(grid.FixedRows(), 1);
    QCOMPARE(grid.Cell(0, 0), QStringLiteral("Элемент"));
    QCOMPARE(grid.Cell(1, 0), QStringLiteral("Позиция"));
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Позиция"));
    QCOMPARE(grid.model()->columnCount(), 2);
    QCOMPARE(grid.model()->rowCount(), 4);
    // Growing an already set up grid must reach the view as well: 51 rows less the header row
    // leave 50 items.
    SetupGrid(grid, TGridKind::Result, 51);
    QCOMPARE(grid.model()->rowCount(), 50);
  }

  // Shrinking a grid hides text without dropping it. The size goes 7, 5, 7, and the texts in
  // column or row 5 and 6 must be back at the end, since a user may lower the count and raise it
  // again.
  void TextOutsideTheSizeComesBack() {
    TStringGrid grid;
    SetupGrid(grid, TGridKind::Matrix, 7);
    grid.SetCell(5, 6, QStringLiteral("56"));
    grid.SetCell(6, 1, QStringLiteral("61"));
    grid.SetCell(1, 5, QStringLiteral("15"));
    SetupGrid(grid, TGridKind::Matrix, 5);
    QCOMPARE(grid.model()->rowCount(), 4);
    QCOMPARE(grid.model()->columnCount(), 4);
    // Column 6, row 6 lies outside the present 5 x 5 size. The write must still be stored, not
    // refused, and show once the grid grows.
    grid.SetCell(6, 6, QStringLiteral("written while hidden"));
    SetupGrid(grid, TGridKind::Matrix, 7);
    // Row index 5 and column index 4 are row 6 and column 5, the cell filled as Cell(5, 6). The
    // texts spell column then row, so swapped axes would show at once.
    QCOMPARE(grid.model()->index(5, 4).data().toString(), QStringLiteral("56"));
    QCOMPARE(grid.model()->index(0, 5).data().toString(), QStringLiteral("61"));
    QCOMPARE(grid.model()->index(4, 0).data().toString(), QStringLiteral("15"));
    QCOMPARE(grid.model()->index(5, 5).data().toString(), QStringLiteral("written while hidden"));
    // Never written: empty.
    QCOMPARE(grid.model()->index(3, 5).data().toString(), QString());
  }

  void HeaderCellsAreNotItemsAndEntriesAreEditable() {
    TStringGrid grid;
    SetupGrid(grid, TGridKind::Matrix, 5);
    const Qt::ItemFlags flags = grid.model()->flags(grid.model()->index(0, 0));
    QVERIFY(flags & Qt::ItemIsEditable);
    QVERIFY(flags & Qt::ItemIsSelectable);
    // Headers that took clicks would select whole rows or columns, and the corner button the whole
    // grid. All three are off, leaving selection to the entries.
    QVERIFY(!grid.horizontalHeader()->sectionsClickable());
    QVERIFY(!grid.verticalHeader()->sectionsClickable());
    QVERIFY(!grid.isCornerButtonEnabled());
    QCOMPARE(grid.ColWidth(0), 40);
    QCOMPARE(grid.ColWidth(3), 40);
    QCOMPARE(grid.rowHeight(2), 20);
    QCOMPARE(grid.horizontalHeader()->height(), 20);
  }

  // Widths are set once, before the rows are laid out. Going to 51 rows and back to 4 must not
  // reset them to a default.
  void ColumnWidthsSurviveNewRowCounts() {
    TStringGrid grid;
    grid.SetFixedCols(0);
    grid.SetColCount(2);
    grid.SetColWidth(0, 74);
    grid.SetColWidth(1, 65);
    SetupGrid(grid, TGridKind::Result, 51);
    SetupGrid(grid, TGridKind::Result, 4);
    QCOMPARE(grid.ColWidth(0), 74);
    QCOMPARE(grid.ColWidth(1), 65);
  }

  // The cell text follows the open editor key by key, without waiting for a commit. Code that
  // reads the grid while an editor is open therefore gets what the user sees.
  void TypedTextIsTheCellTextAtOnce() {
    TStringGrid grid;
    SetupGrid(grid, TGridKind::Matrix, 5);
    grid.SetCell(2, 1, QStringLiteral("1234"));
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QModelIndex at = grid.model()->index(0, 1);
    grid.setCurrentIndex(at);
    grid.edit(at);
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(at));
    QVERIFY(editor);
    editor->setCursorPosition(2);
    // Typing in the middle is what exposes a bad echo: if storing "a" set the editor's text anew,
    // the cursor would jump to the end and "b" would land there, giving 12a34b.
    QTest::keyClicks(editor, QStringLiteral("ab"));
    // Each keystroke is in the cell, and the echo does not move the cursor.
    QCOMPARE(grid.Cell(2, 1), QStringLiteral("12ab34"));
    QCOMPARE(editor->text(), QStringLiteral("12ab34"));
    // Escape does not bring the earlier text back.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(grid.Cell(2, 1), QStringLiteral("12ab34"));
  }

  // A click on the selected cell, then typing at once: the keys reach the cell (Qt's delayed
  // editor used to swallow them for a double-click interval). A first click only selects.
  void TypingRightAfterASecondClickReachesTheCell() {
    TStringGrid grid;
    SetupGrid(grid, TGridKind::Matrix, 5);
    grid.SetCell(2, 1, QStringLiteral("0"));
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QModelIndex at = grid.model()->index(0, 1);
    const QPoint centre = grid.visualRect(at).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(grid.currentIndex(), at);
    QVERIFY(grid.indexWidget(at) == nullptr);
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // not a double click
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // The keys go to whichever widget holds the focus, as they would from a keyboard, so the test
    // does not depend on an editor being open already. They replace the old "0"; an appended text
    // would read 042.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("42"));
    QCOMPARE(grid.Cell(2, 1), QStringLiteral("42"));
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // nothing opens late over it
    QCOMPARE(grid.Cell(2, 1), QStringLiteral("42"));
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(at));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("42"));
  }

  // A line parts the corner cell from the header «1», as it parts «1» from «2».
  void GridLineBetweenTheCornerAndTheFirstHeader() {
    TStringGrid grid;
    SetupGrid(grid, TGridKind::Matrix, 5);
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QWidget* corner = grid.CornerCell();
    QVERIFY(corner);
    QCOMPARE(corner->width(), 40);
    const QImage image = corner->grab().toImage();
    const int y = image.height() / 2;
    const QColor inside = image.pixelColor(image.width() / 2, y);
    const QColor edge = image.pixelColor(image.width() - 1, y);
    QVERIFY2(edge != inside, qPrintable(edge.name() + " = " + inside.name()));
    // The same line as between two header sections.
    const QImage header = grid.horizontalHeader()->grab().toImage();
    // The last pixel of section 0 is where the header draws its dividing line. With a section 40
    // wide that is x = 39, the same offset as the corner's right edge.
    const int between = grid.horizontalHeader()->sectionSize(0) - 1;
    QCOMPARE(edge, header.pixelColor(between, y));
  }

  // Clearing works on the entries 1 to n of both matrix grids and on rows 1 to n of the results.
  // The grids are made one line larger than n = 4 needs, so that a loop running too far is caught.
  void ClearGridsWritesZerosAndEmptiesResults() {
    TStringGrid c, d, r;
    r.SetFixedCols(0);
    r.SetColCount(2);
    for (TStringGrid* g : {&c, &d}) {
      SetupGrid(*g, TGridKind::Matrix, 6);
      g->SetCell(0, 0, QStringLiteral("corner"));
      g->SetCell(5, 5, QStringLiteral("beyond n = 4"));
      g->SetCell(2, 3, QStringLiteral("x"));
    }
    SetupGrid(r, TGridKind::Result, 6);
    r.SetCell(0, 4, QStringLiteral("4"));
    r.SetCell(1, 1, QStringLiteral("2"));
    r.SetCell(0, 5, QStringLiteral("kept"));

    ClearGrids(c, d, r, 4);

    for (TStringGrid* g : {&c, &d}) {
      for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j) QCOMPARE(g->Cell(i, j), QStringLiteral("0"));
        QCOMPARE(g->Cell(0, i), QString::number(i));
        QCOMPARE(g->Cell(i, 0), QString::number(i));
      }
      QCOMPARE(g->Cell(0, 0), QStringLiteral("corner"));
      QCOMPARE(g->Cell(5, 5), QStringLiteral("beyond n = 4"));
    }
    // QCOMPARE treats a null and an empty QString as equal, so this asks only that no text is
    // left, not how it was removed.
    QCOMPARE(r.Cell(0, 4), QString());
    QCOMPARE(r.Cell(1, 1), QString());
    QCOMPARE(r.Cell(0, 5), QStringLiteral("kept"));
    QCOMPARE(r.Cell(0, 0), QStringLiteral("Элемент"));
  }

  // The rows fix the reading rule. Leading blanks, a plus sign, leading zeros and the hexadecimal
  // prefixes $ and 0x are accepted; text that is no number reads as 0. What is read is then cut to
  // 16 bits.
  void GridToMatrixConvertsEachCell_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("marked");  // reads as another number than it writes
    QTest::newRow("blank then 12") << " 12" << 12 << false;
    QTest::newRow("+5") << "+5" << 5 << false;
    QTest::newRow("$A") << "$A" << 10 << false;
    QTest::newRow("0x1F") << "0x1F" << 31 << false;
    QTest::newRow("012") << "012" << 12 << false;
    // A trailing blank spoils the number although a leading one does not, so the cell reads 0 and
    // is marked.
    QTest::newRow("12 then blank") << "12 " << 0 << true;
    QTest::newRow("1.5") << "1.5" << 0 << true;
    QTest::newRow("abc") << "abc" << 0 << true;
    // An empty cell also reads 0, but it writes no other number, so it stays unmarked. The same
    // holds for spaces alone.
    QTest::newRow("empty") << "" << 0 << false;
    QTest::newRow("65536") << "65536" << 0 << true;
    QTest::newRow("-1") << "-1" << 65535 << true;
    QTest::newRow("$FFFFFFFF") << "$FFFFFFFF" << 65535 << true;
    QTest::newRow("-$1") << "-$1" << 65535 << true;
    // This is the same value as $FFFFFFFF above, yet it reads 0 and not 65535: in decimal it is
    // rejected as too large, and no low 16 bits are taken.
    QTest::newRow("4294967295") << "4294967295" << 0 << true;
    QTest::newRow("sign and blank") << "- 1" << 0 << true;
    QTest::newRow("lone sign") << "+" << 0 << true;
    QTest::newRow("lone dollar") << "$" << 0 << true;
    QTest::newRow("spaces only") << "   " << 0 << false;
    QTest::newRow("Cyrillic") << "З" << 0 << true;
    QTest::newRow("-5") << "-5" << 65531 << true;
    // Wrapping takes the remainder by 65536: 70000 - 65536 = 4464. In the row before, -5 + 65536 =
    // 65531.
    QTest::newRow("70000") << "70000" << 4464 << true;
  }

  // Each cell reads by the rule; a cell that reads as another number than it writes stands out
  // on colour with a tool tip saying what it reads as.
  void GridToMatrixConvertsEachCell() {
    QFETCH(QString, text);
    QFETCH(int, entry);
    QFETCH(bool, marked);
    TStringGrid grid;
    SetupGrid(grid, TGridKind::Matrix, 4);
    MarkCellsReadOtherwise(grid);
    grid.SetCell(1, 1, QStringLiteral("7"));
    grid.SetCell(3, 2, text);  // entry (2, 3)
    TWorkMatrix matrix;
    // A value no row expects is put in first, so a row expecting 0 passes only if the reader
    // really writes the entry.
    matrix[2].Values[3] = 999;
    GridToMatrix(grid, matrix, 3);
    QCOMPARE(int(matrix[2].Values[3]), entry);
    QCOMPARE(int(matrix[1].Values[1]), 7);
    const QModelIndex cell = grid.model()->index(1, 2);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(),
             marked ? QStringLiteral("Читается как %1").arg(entry) : QString());
    QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(),
             cell.data(Qt::ToolTipRole).toString());
    // An unmarked cell must answer with an invalid QVariant, which lets the view paint its usual
    // background; a default colour would not do.
    QCOMPARE(cell.data(Qt::BackgroundRole), marked ? QVariant(ReadOtherwiseColour()) : QVariant());
    QCOMPARE(grid.model()->index(0, 0).data(Qt::ToolTipRole), QVariant());
  }

  // The mark follows typing, keystroke by keystroke; an unmarked grid has none.
  void TypedTextIsMarkedAsItIsTyped() {
    TStringGrid grid;
    SetupGrid(grid, TGridKind::Matrix, 5);
    MarkCellsReadOtherwise(grid);
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QModelIndex at = grid.model()->index(0, 0);
    grid.setCurrentIndex(at);
    grid.edit(at);
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(at));
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("-5"));
    QCOMPARE(at.data(Qt::ToolTipRole).toString(), QStringLiteral("Читается как 65531"));
    // Removing the minus sign turns -5 into 5, which reads as written, so the tool tip and colour
    // must go while the editor is still open.
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key_Delete);
    QCOMPARE(grid.Cell(1, 1), QStringLiteral("5"));
    QCOMPARE(at.data(Qt::ToolTipRole), QVariant());
    QCOMPARE(at.data(Qt::BackgroundRole), QVariant());
    TStringGrid plain;
    SetupGrid(plain, TGridKind::Matrix, 5);
    plain.SetCell(1, 1, QStringLiteral("abc"));
    QCOMPARE(plain.model()->index(0, 0).data(Qt::ToolTipRole), QVariant());
  }

  // The reader sets Id to 0 for rows 1 to n but leaves RowSum alone, so a caller that needs fresh
  // sums has to compute them itself. Neither row nor column 5 may change for n = 4, although the
  // grid has entries there.
  void GridToMatrixResetsIdsAndStaysWithinN() {
    TStringGrid grid;
    SetupGrid(grid, TGridKind::Matrix, 6);
    grid.SetCell(5, 1, QStringLiteral("9"));
    grid.SetCell(1, 5, QStringLiteral("9"));
    TWorkMatrix matrix;
    for (int i = 1; i <= 5; ++i) {
      matrix[i].Id = static_cast<std::uint16_t>(10 + i);
      matrix[i].RowSum = 77;
      matrix[i].Values[5] = 3;
    }
    GridToMatrix(grid, matrix, 4);
    for (int i = 1; i <= 4; ++i) {
      QCOMPARE(int(matrix[i].Id), 0);
      QCOMPARE(int(matrix[i].RowSum), 77);
      QCOMPARE(int(matrix[i].Values[5]), 3);  // column 5 is beyond n
    }
    QCOMPARE(int(matrix[5].Id), 15);  // row 5 is beyond n
  }

  void MatrixToGridAndShowResult() {
    TProblem problem;
    problem.GridSize = 4;
    const int c[3][3] = {{1, 0, 0}, {3, 0, 0}, {0, 65535, 1}};
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) {
        problem.MatrixC[i].Values[static_cast<std::size_t>(j)] =
            static_cast<std::uint16_t>(c[i - 1][j - 1]);
      }
      // The ids run 3, 2, 1 for C and 2, 3, 1 for D. Different orders show that the result pairs
      // the two by row index, without sorting: row 1 is 3 and 2, row 3 is 1 and 1.
      problem.MatrixC[i].Id = static_cast<std::uint16_t>(4 - i);
      problem.MatrixD[i].Id = static_cast<std::uint16_t>(i % 3 + 1);
    }
    problem.MatrixC[1].Values[4] = 42;  // beyond n: not written
    TStringGrid grid;
    SetupGrid(grid, TGridKind::Matrix, 5);
    grid.SetCell(4, 1, QStringLiteral("old"));
    MatrixToGrid(problem.MatrixC, grid, 3);
    QCOMPARE(grid.Cell(1, 2), QStringLiteral("3"));  // entry (2, 1) is cell (1, 2)
    QCOMPARE(grid.Cell(2, 3), QStringLiteral("65535"));
    QCOMPARE(grid.Cell(3, 3), QStringLiteral("1"));
    QCOMPARE(grid.Cell(2, 1), QStringLiteral("0"));
    QCOMPARE(grid.Cell(4, 1), QStringLiteral("old"));

    TStringGrid result;
    result.SetFixedCols(0);
    result.SetColCount(2);
    SetupGrid(result, TGridKind::Result, 4);
    ShowResult(problem, result);
    QCOMPARE(result.Cell(0, 1), QStringLiteral("3"));
    QCOMPARE(result.Cell(1, 1), QStringLiteral("2"));
    QCOMPARE(result.Cell(0, 3), QStringLiteral("1"));
    QCOMPARE(result.Cell(1, 3), QStringLiteral("1"));
    QCOMPARE(result.Cell(0, 0), QStringLiteral("Элемент"));
  }
};

}  // namespace tolvane

// QTEST_MAIN supplies main() with the application object the widgets need. The .moc include has to
// follow because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tolvane::GridBindingTest)
#include "grid_binding_test.moc"
