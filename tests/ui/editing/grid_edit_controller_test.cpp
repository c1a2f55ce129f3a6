// The editing commands on real grids: the clipboard both ways, spreadsheet text, a block past
// the edge, the count question, typing as undo steps, the shortcuts and the context menu.
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/grid_positions_dialog.h"
#include "common/qt_dialogs.h"
#include "editing/grid_binding.h"
#include "editing/grid_edit_controller.h"
#include "scripted_dialogs.h"
#include "scripted_grid_and_picture_dialogs.h"

namespace tolvane {

namespace {

// Two matrix grids and a count, set up as the window sets them up.
class TGridsTarget : public TGridEditTarget {
 public:
  TGridsTarget() {
    for (int k = 1; k <= MaxElements; ++k) {
      for (int j = 1; j <= MaxElements; ++j) {
        C.SetCell(k, j, QStringLiteral("0"));
        D.SetCell(k, j, QStringLiteral("0"));
      }
    }
    SetElementCount(4);
  }
  QString Cell(TEditGrid grid, int col, int row) const override {
    return Grid(grid).Cell(col, row);
  }
  void SetCell(TEditGrid grid, int col, int row, const QString& text) override {
    Grid(grid).SetCell(col, row, text);
  }
  int ElementCount() const override { return Count; }
  void SetElementCount(int count) override {
    Count = count;
    SetupGrid(C, TGridKind::Matrix, count + 1);
    SetupGrid(D, TGridKind::Matrix, count + 1);
  }
  TStringGrid& Grid(TEditGrid grid) { return grid == TEditGrid::C ? C : D; }
  const TStringGrid& Grid(TEditGrid grid) const { return grid == TEditGrid::C ? C : D; }

  QStringList Entries(TEditGrid grid) const {
    QStringList texts;
    for (int row = 1; row <= Count; ++row) {
      for (int col = 1; col <= Count; ++col) texts << Cell(grid, col, row);
    }
    return texts;
  }

  TStringGrid C;
  TStringGrid D;
  int Count = 0;
};

// Everything a window would have, put together.
struct TFixture {
  TGridsTarget Target;
  TGridEditSession Session{Target};
  test::TScriptedDialogs Dialogs;
  test::TScriptedGridAndPictureDialogs Tools;
  TGridEditController EditC{Target.C, TEditGrid::C, Session, Dialogs, Tools};
  TGridEditController EditD{Target.D, TEditGrid::D, Session, Dialogs, Tools};

  // Selects entry cells (col, row) .. (col2, row2), the first one current.
  void Select(TStringGrid& grid, int col, int row, int col2, int row2) {
    QAbstractItemModel* model = grid.model();
    grid.setCurrentIndex(model->index(row - 1, col - 1));
    grid.selectionModel()->select(
        QItemSelection(model->index(row - 1, col - 1), model->index(row2 - 1, col2 - 1)),
        QItemSelectionModel::ClearAndSelect);
  }
};

}  // namespace

class GridEditControllerTest : public QObject {
  Q_OBJECT

 private slots:
  void CopyThenPasteGivesTheSameCells() {
    TFixture f;
    for (int k = 0; k < 16; ++k) {
      f.Target.SetCell(TEditGrid::C, k % 4 + 1, k / 4 + 1, QString::number(100 + k));
    }
    f.Select(f.Target.C, 2, 2, 4, 3);
    f.EditC.Copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("105\t106\t107\n109\t110\t111\n"));
    f.Select(f.Target.D, 1, 1, 1, 1);
    f.EditD.Paste();
    QCOMPARE(f.Target.Entries(TEditGrid::D),
             QStringList({"105", "106", "107", "0", "109", "110", "111", "0", "0", "0", "0", "0",
                          "0", "0", "0", "0"}));
    QVERIFY(f.Dialogs.Log.isEmpty());
    QVERIFY(f.Tools.Log.isEmpty());
  }

  // Cells whose text holds what separates cells, or blanks at its ends, are quoted on copy and
  // come back whole when pasted in place.
  void CopyThenPasteInPlaceKeepsEveryCell() {
    TFixture f;
    const QStringList texts = {"12 ", "a\tb", "x\r\ny", " ", "\"q\"", "1;2"};
    for (int k = 0; k < 6; ++k) f.Target.SetCell(TEditGrid::C, k % 3 + 2, k / 3 + 2, texts[k]);
    const QStringList before = f.Target.Entries(TEditGrid::C);
    f.Select(f.Target.C, 2, 2, 4, 3);
    f.EditC.Copy();
    f.EditC.Paste();
    QCOMPARE(f.Target.Entries(TEditGrid::C), before);
    // A lone cell with a trailing blank, too.
    f.Select(f.Target.C, 2, 2, 2, 2);
    f.EditC.Copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\"12 \"\n"));
    f.EditC.Paste();
    QCOMPARE(f.Target.Cell(TEditGrid::C, 2, 2), QStringLiteral("12 "));
  }

  void PastesSpreadsheetText() {
    TFixture f;
    f.Select(f.Target.C, 2, 1, 2, 1);
    f.EditC.PasteText(QStringLiteral("1\t2\t\r\n3\t4\t\r\n\r\n"));
    QCOMPARE(f.Target.Cell(TEditGrid::C, 2, 1), QStringLiteral("1"));
    QCOMPARE(f.Target.Cell(TEditGrid::C, 3, 1), QStringLiteral("2"));
    QCOMPARE(f.Target.Cell(TEditGrid::C, 2, 2), QStringLiteral("3"));
    QCOMPARE(f.Target.Cell(TEditGrid::C, 3, 2), QStringLiteral("4"));
    QCOMPARE(f.Target.Cell(TEditGrid::C, 4, 1), QStringLiteral("0"));
    QCOMPARE(f.Session.Stack().count(), 1);
  }

  void BlockPastTheEdgeIsCutAndCounted() {
    TFixture f;
    f.Select(f.Target.D, 3, 4, 3, 4);
    f.EditD.PasteText(QStringLiteral("1 2 3\n4 5 6\n"));
    QCOMPARE(f.Target.Cell(TEditGrid::D, 3, 4), QStringLiteral("1"));
    QCOMPARE(f.Target.Cell(TEditGrid::D, 4, 4), QStringLiteral("2"));
    QCOMPARE(f.Target.Cell(TEditGrid::D, 5, 4), QStringLiteral("0"));  // past the edge: untouched
    QCOMPARE(f.Tools.Log, QStringList({"Note: " + TGridEditController::CellsLeftOutNote(4)}));
  }

  // A paste that brings cells read as another number (-5, 70000, 1.5, abc) says how many landed;
  // with cells past the edge too, one note says both.
  void PasteCountsCellsReadOtherwise_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("note");
    QTest::newRow("none") << 1 << "1\t$A\n 3\t+4\n" << QString();
    QTest::newRow("four of six") << 1 << "-5\t70000\n1.5\tabc\n7\t$A\n"
                                 << TGridEditController::CellsReadOtherwiseNote(4);
    QTest::newRow("the one that lands, and the edge")
        << 4 << "x\t1\n2\ty\n"
        << TGridEditController::CellsLeftOutNote(2) + " " +
               TGridEditController::CellsReadOtherwiseNote(1);
  }

  void PasteCountsCellsReadOtherwise() {
    QFETCH(int, col);
    QFETCH(QString, text);
    QFETCH(QString, note);
    TFixture f;
    f.Select(f.Target.C, col, 1, col, 1);
    f.EditC.PasteText(text);
    QCOMPARE(f.Tools.Log, note.isEmpty() ? QStringList() : QStringList({"Note: " + note}));
    QCOMPARE(f.Session.Stack().count(), 1);
  }

  void SquareBlockAtTheFirstCellAsksForTheCount_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  void SquareBlockAtTheFirstCellAsksForTheCount() {
    QFETCH(bool, yes);
    TFixture f;
    QString block;
    for (int row = 1; row <= 6; ++row) {
      for (int col = 1; col <= 6; ++col) block += QString::number(row * 10 + col) + "\t";
      block += "\n";
    }
    f.Dialogs.Script(yes);
    f.Select(f.Target.C, 1, 1, 1, 1);
    f.EditC.PasteText(block);
    QStringList expected = {"Confirm: Вставлена матрица 6 × 6. Установить число элементов 6?"};
    QCOMPARE(f.Dialogs.Log, expected);
    QCOMPARE(f.Target.Count, yes ? 6 : 4);
    QCOMPARE(f.Target.C.RowCount(), f.Target.Count + 1);
    QCOMPARE(f.Target.Cell(TEditGrid::C, 4, 4), QStringLiteral("44"));
    QCOMPARE(f.Target.Cell(TEditGrid::C, 6, 6), yes ? QStringLiteral("66") : QStringLiteral("0"));
    QCOMPARE(f.Tools.Log.size(), yes ? 0 : 1);
    // Undone in one step, count and all.
    f.Session.Stack().undo();
    QCOMPARE(f.Target.Count, 4);
    QCOMPARE(f.Target.Cell(TEditGrid::C, 1, 1), QStringLiteral("0"));
  }

  void TypingIsOneStepPerCell() {
    TFixture f;
    f.Target.C.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.Target.C));
    const QModelIndex cell = f.Target.C.model()->index(1, 2);  // column 3, row 2
    f.Target.C.setCurrentIndex(cell);
    f.Target.C.edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(f.Target.C.indexWidget(cell));
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("42"));
    QCOMPARE(f.Target.Cell(TEditGrid::C, 3, 2), QStringLiteral("42"));
    QCOMPARE(f.Session.Stack().count(), 1);
    // A paste into the same grid is its own step; undo goes back through both.
    f.Select(f.Target.C, 1, 1, 1, 1);
    f.EditC.PasteText(QStringLiteral("7"));
    QCOMPARE(f.Session.Stack().count(), 2);
    f.Session.Stack().undo();
    QCOMPARE(f.Target.Cell(TEditGrid::C, 1, 1), QStringLiteral("0"));
    QCOMPARE(f.Target.Cell(TEditGrid::C, 3, 2), QStringLiteral("42"));
    f.Session.Stack().undo();
    QCOMPARE(f.Target.Cell(TEditGrid::C, 3, 2), QStringLiteral("0"));
    f.Session.Stack().redo();
    QCOMPARE(f.Target.Cell(TEditGrid::C, 3, 2), QStringLiteral("42"));
  }

  void WritesOfOtherCommandsAreNoStepsAndEndTheHistory() {
    TFixture f;
    f.Select(f.Target.D, 2, 2, 2, 2);
    f.EditD.PasteText(QStringLiteral("4"));
    QCOMPARE(f.Session.Stack().count(), 1);
    // As loading a file does: straight into the grid, no editor open.
    f.Target.C.SetCell(1, 1, QStringLiteral("5"));
    QCOMPARE(f.Session.Stack().count(), 0);
    // The same text again changes nothing, and ends nothing.
    f.Select(f.Target.C, 1, 1, 1, 1);
    f.EditC.PasteText(QStringLiteral("6"));
    f.Target.C.SetCell(1, 1, QStringLiteral("6"));
    QCOMPARE(f.Session.Stack().count(), 1);
    // A paste over the typed text undoes to it, not to what was there before.
    f.Session.Stack().undo();
    QCOMPARE(f.Target.Cell(TEditGrid::C, 1, 1), QStringLiteral("5"));
  }

  void DeleteEmptiesTheSelection() {
    TFixture f;
    f.Select(f.Target.D, 2, 2, 3, 4);
    f.EditD.Delete();
    QCOMPARE(f.Target.Entries(TEditGrid::D), QStringList({"0", "0", "0", "0", "0", "", "", "0", "0",
                                                          "", "", "0", "0", "", "", "0"}));
    f.Session.Stack().undo();
    QCOMPARE(f.Target.Entries(TEditGrid::D), QStringList(16, QStringLiteral("0")));
  }

  void GridPositionsSetTheCountAndFillD() {
    TFixture f;
    f.Target.SetCell(TEditGrid::C, 2, 1, QStringLiteral("x"));
    const QStringList c = f.Target.Entries(TEditGrid::C);
    QVERIFY(f.Session.GridPositionsStep({2, 3, 2, TGridMeasure::Euclidean}));
    QCOMPARE(f.Target.Count, 6);
    QCOMPARE(f.Target.D.RowCount(), 7);
    QStringList expected;
    for (std::int64_t d : GridDistances(*CheckGridPositions(2, 3, 2, TGridMeasure::Euclidean))) {
      expected << QString::number(d);
    }
    QCOMPARE(f.Target.Entries(TEditGrid::D), expected);
    QCOMPARE(f.Target.Cell(TEditGrid::C, 2, 1), QStringLiteral("x"));
    QCOMPARE(f.Session.Stack().count(), 1);
    f.Session.Stack().undo();
    QCOMPARE(f.Target.Count, 4);
    QCOMPARE(f.Target.Entries(TEditGrid::D), QStringList(16, QStringLiteral("0")));
    QCOMPARE(f.Target.Entries(TEditGrid::C), c);
    const auto refused = f.Session.GridPositionsStep({5, 11, 1, TGridMeasure::Manhattan});
    QVERIFY(!refused);
    QCOMPARE(refused.Kind(), TGridFault::Size);
    QCOMPARE(f.Session.Stack().count(), 1);  // the undone step, nothing new
  }

  void GridPositionsDialogTakesOnlyWhatFits_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("measure");
    QTest::addColumn<QString>("problem");
    QTest::newRow("5 x 6") << 5 << 6 << 1 << 0 << QString();
    QTest::newRow("1 x 2") << 1 << 2 << 1 << 0 << "Позиций 1 × 2 = 2; нужно от 3 до 50.";
    QTest::newRow("5 x 11") << 5 << 11 << 1 << 1 << "Позиций 5 × 11 = 55; нужно от 3 до 50.";
    QTest::newRow("too far") << 7 << 7 << 7724 << 1 << "С шагом 7724 расстояния превышают 65535.";
    QTest::newRow("far enough") << 7 << 7 << 7723 << 1 << QString();
  }
  void GridPositionsDialogTakesOnlyWhatFits() {
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, spacing);
    QFETCH(int, measure);
    QFETCH(QString, problem);
    TGridPositionsDialog dialog({2, 3, 1, TGridMeasure::Manhattan});
    dialog.Rows->setValue(rows);
    dialog.Cols->setValue(cols);
    dialog.Spacing->setValue(spacing);
    dialog.Measure->setCurrentIndex(measure);
    QCOMPARE(dialog.Problem(), problem);
    QCOMPARE(dialog.Buttons->buttons().front()->isEnabled(), problem.isEmpty());
    const TGridPositions value = dialog.Value();
    QCOMPARE(value.Rows * 100 + value.Cols, rows * 100 + cols);
    QCOMPARE(value.Measure, measure == 0 ? TGridMeasure::Manhattan : TGridMeasure::Euclidean);
    // The whole title fits beside the title bar's buttons.
    dialog.show();
    QVERIFY(dialog.width() >= TitleWidth(dialog.windowTitle()));
  }

  void ShortcutsAndContextMenuOfferTheCommands() {
    TFixture f;
    const QList<QAction*> actions = f.Target.C.actions();
    QStringList captions;
    for (const QAction* a : actions) captions << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(captions,
             QStringList({"&Копировать", "&Вставить", "&Удалить", "-", "&Отменить", "&Повторить"}));
    QCOMPARE(f.Target.C.contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(f.EditC.RedoAction->shortcuts(),
             QList<QKeySequence>({QKeySequence(QStringLiteral("Ctrl+Y")),
                                  QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
    QVERIFY(!f.EditC.UndoAction->isEnabled());

    f.Target.C.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.Target.C));
    f.Select(f.Target.C, 1, 1, 2, 1);
    QApplication::clipboard()->setText(QStringLiteral("8\t9\n"));
    QTest::keySequence(&f.Target.C, QKeySequence::Paste);
    QCOMPARE(f.Target.Cell(TEditGrid::C, 2, 1), QStringLiteral("9"));
    QVERIFY(f.EditC.UndoAction->isEnabled());
    QTest::keySequence(&f.Target.C, QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(f.Target.Cell(TEditGrid::C, 2, 1), QStringLiteral("0"));
    QTest::keySequence(&f.Target.C, QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    QCOMPARE(f.Target.Cell(TEditGrid::C, 2, 1), QStringLiteral("9"));
    QTest::keyClick(&f.Target.C, Qt::Key_Delete);
    QCOMPARE(f.Target.Cell(TEditGrid::C, 1, 1), QString());
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::GridEditControllerTest)
#include "grid_edit_controller_test.moc"
