// The window's grid editing, «Позиции на сетке...» and the drawing, through the dialogs seams:
// copy then paste, spreadsheet text, a block larger than the grid, the count question, undo and
// redo across a paste and a count change, and the drawing following the window.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "scripted_dialogs.h"
#include "scripted_grid_and_picture_dialogs.h"
#include "window/main_window.h"

namespace tolvane {

using test::TScriptedDialogs;
using test::TScriptedGridAndPictureDialogs;

namespace {

struct TWindow {
  TScriptedDialogs Dialogs;
  TScriptedGridAndPictureDialogs Tools;
  TFormTolvane Form{Dialogs, Tools};
  TWindow() {
    Form.show();
    // The first show fills the grids with zeros.
    QCoreApplication::processEvents();
  }

  // Selects entry cells (col, row) .. (col2, row2) of grid, the first one current.
  static void Select(TStringGrid& grid, int col, int row, int col2, int row2) {
    QAbstractItemModel* model = grid.model();
    grid.setCurrentIndex(model->index(row - 1, col - 1));
    grid.selectionModel()->select(
        QItemSelection(model->index(row - 1, col - 1), model->index(row2 - 1, col2 - 1)),
        QItemSelectionModel::ClearAndSelect);
  }
};

QStringList Entries(const TStringGrid& grid, int n) {
  QStringList texts;
  for (int row = 1; row <= n; ++row) {
    for (int col = 1; col <= n; ++col) texts << grid.Cell(col, row);
  }
  return texts;
}

}  // namespace

class FormToolsTest : public QObject {
  Q_OBJECT

 private slots:
  void CopyThenPasteGivesTheSameCells() {
    TWindow w;
    for (int k = 0; k < 16; ++k) w.Form.SGC->SetCell(k % 4 + 1, k / 4 + 1, QString::number(k));
    TWindow::Select(*w.Form.SGC, 1, 1, 4, 4);
    w.Form.Tools().EditC().CopyAction->trigger();
    TWindow::Select(*w.Form.SGD, 1, 1, 1, 1);
    w.Form.Tools().EditD().PasteAction->trigger();
    QCOMPARE(Entries(*w.Form.SGD, 4), Entries(*w.Form.SGC, 4));
    QVERIFY(w.Dialogs.Log.isEmpty());
    QVERIFY(w.Tools.Log.isEmpty());
  }

  void SpreadsheetTextAndABlockLargerThanTheGrid() {
    TWindow w;
    QApplication::clipboard()->setText(QStringLiteral("1\t2\t\r\n3\t4\t\r\n\r\n"));
    TWindow::Select(*w.Form.SGC, 3, 3, 3, 3);
    w.Form.Tools().EditC().PasteAction->trigger();
    QCOMPARE(Entries(*w.Form.SGC, 4), QStringList({"0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                                                   "1", "2", "0", "0", "3", "4"}));
    // 5 x 5 at (2, 2) of a 4 x 4 grid: 3 x 3 land, 16 are left out and the user is told.
    QString block;
    for (int row = 0; row < 5; ++row) block += QStringLiteral("7;7;7;7;7\n");
    QApplication::clipboard()->setText(block);
    TWindow::Select(*w.Form.SGD, 2, 2, 2, 2);
    w.Form.Tools().EditD().PasteAction->trigger();
    QCOMPARE(w.Tools.Log,
             QStringList({"Note: Блок выходит за край таблицы: не вставлено ячеек: 16."}));
    QCOMPARE(Entries(*w.Form.SGD, 4).count(QStringLiteral("7")), 9);
    QCOMPARE(w.Form.Problem().ElementCount(), 4);
  }

  void UndoAndRedoAcrossAPasteAndACountChange() {
    TWindow w;
    const QStringList start = Entries(*w.Form.SGC, 4);
    // The written count command, now an undo step: 4 -> 5.
    w.Dialogs.Script(QStringLiteral("5"));
    w.Form.CountElem->trigger();
    QCOMPARE(w.Form.Problem().ElementCount(), 5);
    // A 6 x 6 block into the first cell: the count question, answered yes.
    QString block;
    for (int row = 1; row <= 6; ++row) {
      QStringList cells;
      for (int col = 1; col <= 6; ++col) cells << QString::number(row * col);
      block += cells.join('\t') + "\r\n";
    }
    QApplication::clipboard()->setText(block);
    w.Dialogs.Script(true);
    TWindow::Select(*w.Form.SGC, 1, 1, 1, 1);
    w.Form.Tools().EditC().PasteAction->trigger();
    QCOMPARE(w.Dialogs.Log.last(),
             QStringLiteral("Confirm: Вставлена матрица 6 × 6. Установить число элементов 6?"));
    QCOMPARE(w.Form.Problem().ElementCount(), 6);
    QCOMPARE(w.Form.SGC->RowCount(), 7);
    QCOMPARE(w.Form.SGR->RowCount(), 7);
    QCOMPARE(w.Form.SGC->Cell(6, 6), QStringLiteral("36"));
    const QStringList pasted = Entries(*w.Form.SGC, 6);

    QUndoStack& stack = w.Form.Tools().Session().Stack();
    w.Form.Tools().EditC().UndoAction->trigger();  // the paste, count and all
    QCOMPARE(w.Form.Problem().ElementCount(), 5);
    QCOMPARE(w.Form.SGC->Cell(1, 1), QStringLiteral("0"));
    stack.undo();  // the count command
    QCOMPARE(w.Form.Problem().ElementCount(), 4);
    QCOMPARE(w.Form.SGD->RowCount(), 5);
    QCOMPARE(Entries(*w.Form.SGC, 4), start);
    w.Form.Tools().EditD().RedoAction->trigger();
    w.Form.Tools().EditD().RedoAction->trigger();
    QCOMPARE(w.Form.Problem().ElementCount(), 6);
    QCOMPARE(Entries(*w.Form.SGC, 6), pasted);
  }

  void GridPositionsFillDAndKeepC() {
    TWindow w;
    w.Form.SGC->SetCell(2, 1, QStringLiteral("5"));
    w.Tools.GridAnswers = {TGridPositions{5, 6, 2, TGridMeasure::Manhattan}, std::nullopt};
    w.Form.DataGridPositions->trigger();
    QCOMPARE(w.Form.Problem().ElementCount(), 30);
    QCOMPARE(w.Form.SGD->ColCount(), 31);
    QCOMPARE(w.Form.SGD->Cell(30, 1), QStringLiteral("18"));  // (0,0) to (4,5): 2 * 9
    QCOMPARE(w.Form.SGD->Cell(2, 1), QStringLiteral("2"));
    QCOMPARE(w.Form.SGC->Cell(2, 1), QStringLiteral("5"));
    // Cancelled: nothing changes, and the dialog proposed the last values.
    w.Form.DataGridPositions->trigger();
    QCOMPARE(w.Tools.Log, QStringList({"Grid: 2 x 3 by 1", "Grid: 5 x 6 by 2"}));
    w.Form.Tools().Session().Stack().undo();
    QCOMPARE(w.Form.Problem().ElementCount(), 4);
    QCOMPARE(w.Form.SGD->Cell(2, 1), QStringLiteral("0"));
  }

  void PlacementsAreUndoStepsAndClearingEndsTheHistory() {
    TWindow w;
    w.Form.SGC->SetCell(2, 1, QStringLiteral("abc"));
    // D's first row has the largest sum and stays first.
    TWindow::Select(*w.Form.SGD, 1, 1, 1, 1);
    w.Form.Tools().EditD().PasteText(QStringLiteral("9"));
    // The ordering rule is a step of its own: undo brings back the text as typed, the pairs
    // and the lengths as they were.
    w.Form.DataCalculate->trigger();
    QCOMPARE(w.Form.Tools().Session().Stack().count(), 2);
    QCOMPARE(w.Form.SGC->Cell(2, 1), QStringLiteral("0"));
    QCOMPARE(w.Form.EditL2->text(), QStringLiteral("0"));
    w.Form.Tools().EditC().UndoAction->trigger();
    QCOMPARE(w.Form.SGC->Cell(2, 1), QStringLiteral("abc"));
    QCOMPARE(w.Form.EditL2->text(), QString());
    QCOMPARE(w.Form.SGR->Cell(0, 1), QString());
    w.Form.Tools().EditC().RedoAction->trigger();
    QCOMPARE(w.Form.SGR->Cell(1, 1), QStringLiteral("1"));
    QCOMPARE(w.Form.EditL1->text(), QStringLiteral("0"));
    // «Очистить» writes the cells: the steps before it no longer apply.
    w.Form.DataClear->trigger();
    QVERIFY(!w.Form.Tools().EditC().UndoAction->isEnabled());
    QCOMPARE(w.Form.Tools().Session().Stack().count(), 0);
  }

  // «Схема размещения» brings back a drawing the user minimized.
  void TheDrawingCommandBringsBackAMinimizedDrawing() {
    TWindow w;
    w.Form.DataDrawing->trigger();
    TDrawingWindow* drawing = w.Form.Tools().Drawing();
    QVERIFY(QTest::qWaitForWindowExposed(drawing));
    drawing->showMinimized();
    QTRY_VERIFY(drawing->isMinimized());
    w.Form.DataDrawing->trigger();
    QVERIFY(!drawing->isMinimized());
    QVERIFY(drawing->isVisible());
  }

  void DrawingFollowsTheWindow() {
    TWindow w;
    w.Form.DataDrawing->trigger();
    TDrawingWindow* drawing = w.Form.Tools().Drawing();
    QVERIFY(drawing != nullptr);
    QVERIFY(drawing->isVisible());
    QCOMPARE(drawing->windowTitle(), QStringLiteral("Схема размещения"));
    QVERIFY(!drawing->isModal());
    QCOMPARE(drawing->Drawing->Data().Count, 4);

    // The ordering rule: the drawing takes the result pairs.
    // C: 1 - 2 strongly, 3 and 4 apart; D: a line 1 - 2 - 3 - 4.
    const int c[4][4] = {{0, 9, 0, 0}, {9, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        w.Form.SGC->SetCell(j + 1, i + 1, QString::number(c[i][j]));
        w.Form.SGD->SetCell(j + 1, i + 1, QString::number(std::abs(i - j)));
      }
    }
    w.Form.DataCalculate->trigger();
    const TDrawingData& data = drawing->Drawing->Data();
    for (int k = 1; k <= 4; ++k) {
      const int element = w.Form.SGR->Cell(0, k).toInt();
      const int position = w.Form.SGR->Cell(1, k).toInt();
      QCOMPARE(data.PositionOf[static_cast<std::size_t>(element - 1)], position - 1);
    }
    QCOMPARE(drawing->Drawing->Length(), w.Form.EditL2->text().toDouble());

    // A count change redraws at once; typing within a moment.
    w.Dialogs.Script(QStringLiteral("3"));
    w.Form.CountElem->trigger();
    QCOMPARE(drawing->Drawing->Data().Count, 3);
    const QModelIndex cell = w.Form.SGD->model()->index(0, 2);
    w.Form.SGD->setCurrentIndex(cell);
    w.Form.SGD->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(w.Form.SGD->indexWidget(cell));
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("40"));
    QTRY_COMPARE(drawing->Drawing->Data().Distances[2], std::int64_t(40));

    // Closed and opened again: the same window, where it was.
    drawing->move(40, 50);
    drawing->close();
    w.Form.DataDrawing->trigger();
    QCOMPARE(w.Form.Tools().Drawing(), drawing);
    QCOMPARE(drawing->pos(), QPoint(40, 50));
    QVERIFY(w.Dialogs.Log.size() == 1 && w.Tools.Log.isEmpty());
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::FormToolsTest)
#include "window_commands_test.moc"
