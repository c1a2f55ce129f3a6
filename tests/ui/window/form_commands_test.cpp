// The main window: start-up state, layout, menu, and each command's paths with scripted
// answers to its dialogs and boxes.
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "data_file_bytes.h"
#include "scripted_dialogs.h"
#include "window/latin_accelerators.h"
#include "window/main_window.h"

namespace tolvane {

using test::TFileAnswer;
using test::TScriptedDialogs;

namespace {

// Entries i = 1 .. n of a grid's rows as text, "a b c" per row.
QStringList GridRows(const TStringGrid& grid, int n) {
  QStringList rows;
  for (int i = 1; i <= n; ++i) {
    QStringList cells;
    for (int j = 1; j <= n; ++j) cells << grid.Cell(j, i);
    rows << cells.join(QLatin1Char(' '));
  }
  return rows;
}

// Pairs of the result grid, "element-position" per row.
QStringList ResultPairs(const TStringGrid& grid, int n) {
  QStringList pairs;
  for (int k = 1; k <= n; ++k) pairs << grid.Cell(0, k) + QLatin1Char('-') + grid.Cell(1, k);
  return pairs;
}

void TypeMatrix(TStringGrid& grid, std::initializer_list<std::initializer_list<int>> rows) {
  int i = 1;
  for (const auto& row : rows) {
    int j = 1;
    for (int value : row) grid.SetCell(j++, i, QString::number(value));
    ++i;
  }
}

// The same value on the diagonal: equal row sums, so a computation keeps the row order.
void FillDiagonal(TStringGrid& grid, int n, const QString& text) {
  for (int k = 1; k <= n; ++k) grid.SetCell(k, k, text);
}

// A data file for n elements: C[i][j] = 10 i + j, D[i][j] = 100 + 10 i + j.
QByteArray DataFile(int n) {
  QByteArray bytes = Words({n + 1});
  for (int base : {0, 100}) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) bytes += Words({base + 10 * i + j});
    }
  }
  return bytes;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    qFatal("cannot write the test file %s", qPrintable(path));
  }
  return path;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

struct TWindow {
  TScriptedDialogs Dialogs;
  TFormTolvane Form{Dialogs};
  TWindow() { Form.show(); }
};

}  // namespace

class FormCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir_->isValid());
  }

  void StartUpState() {
    TWindow w;
    QCOMPARE(w.Form.windowTitle(), QStringLiteral("TOLVANE"));
    QCOMPARE(int(w.Form.Problem().GridSize), 5);
    for (TStringGrid* grid : {w.Form.SGC, w.Form.SGD}) {
      QCOMPARE(grid->ColCount(), 5);
      QCOMPARE(grid->RowCount(), 5);
      QCOMPARE(GridRows(*grid, 4), QStringList({"0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0"}));
      QCOMPARE(grid->Cell(0, 0), QString());
      QCOMPARE(grid->Cell(0, 4), QStringLiteral("4"));
      QCOMPARE(grid->Cell(4, 0), QStringLiteral("4"));
    }
    QCOMPARE(w.Form.SGR->ColCount(), 2);
    QCOMPARE(w.Form.SGR->RowCount(), 5);
    QCOMPARE(w.Form.SGR->Cell(0, 0), QStringLiteral("Элемент"));
    QCOMPARE(w.Form.SGR->Cell(1, 0), QStringLiteral("Позиция"));
    QCOMPARE(ResultPairs(*w.Form.SGR, 4), QStringList({"-", "-", "-", "-"}));
    QCOMPARE(w.Form.EditL1->text(), QString());
    QCOMPARE(w.Form.EditL2->text(), QString());
    QVERIFY(w.Form.EditL1->isReadOnly());
    QVERIFY(w.Form.EditL2->isReadOnly());
    // Both dialogs start from the executable's own path; only the save dialog proposes a name.
    QCOMPARE(w.Form.OpenDialog().InitialDir, QCoreApplication::applicationFilePath());
    QCOMPARE(w.Form.SaveDialog().InitialDir, QCoreApplication::applicationFilePath());
    w.Dialogs.Script(TFileAnswer{});
    w.Dialogs.Script(TFileAnswer{});
    w.Form.FileOpen->trigger();
    w.Form.FileSave->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Open: ", "Save: DataFile.dat"}));
  }

  void LayoutAndCaptions() {
    TWindow w;
    const QWidget* client = w.Form.centralWidget();
    QCOMPARE(w.Form.SGC->parentWidget(), client);
    QCOMPARE(w.Form.SGC->geometry(), QRect(0, 16, 273, 249));
    QCOMPARE(w.Form.SGD->geometry(), QRect(280, 16, 281, 249));
    QCOMPARE(w.Form.SGR->geometry(), QRect(568, 16, 145, 249));
    QCOMPARE(w.Form.EditL1->geometry(), QRect(56, 272, 49, 21));
    QCOMPARE(w.Form.EditL2->geometry(), QRect(184, 271, 49, 21));
    QCOMPARE(w.Form.SGR->ColWidth(0), 74);
    QCOMPARE(w.Form.SGR->ColWidth(1), 65);
    QCOMPARE(w.Form.Label1->text(), QStringLiteral("Результат размещения:"));
    QCOMPARE(w.Form.Label2->text(), QString(QChar(0x0421)));
    QCOMPARE(w.Form.Label3->text(), QStringLiteral("D"));
    QCOMPARE(w.Form.Label1->pos(), QPoint(568, 0));
    QCOMPARE(w.Form.Label2->pos(), QPoint(8, 0));
    QCOMPARE(w.Form.Label3->pos(), QPoint(280, 0));
    for (TLabeledEdit* edit : {w.Form.EditL1, w.Form.EditL2}) {
      const QRect label = edit->EditLabel()->geometry();
      QCOMPARE(label.right() + 1 + TLabeledEdit::LabelSpacing, edit->x());
      QVERIFY(qAbs(label.center().y() - edit->geometry().center().y()) <= 1);
    }
    QCOMPARE(w.Form.EditL1->EditLabel()->text(), QStringLiteral("L нач = "));
    QCOMPARE(w.Form.EditL2->EditLabel()->text(), QStringLiteral("L кон = "));
  }

  // Wider and taller, C and D share the room across, all three grids grow down, the result
  // grid, the labels and the lengths move along; back at the written size, all is as written.
  void GridsGrowWithTheWindow() {
    TWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
    const QSize start = w.Form.size();
    w.Form.resize(start + QSize(800, 500));
    QTRY_COMPARE(w.Form.SGR->x(), 568 + 800);
    const QRect client = w.Form.centralWidget()->rect();
    QCOMPARE(w.Form.SGC->geometry(), QRect(0, 16, 273 + 400, 249 + 500));
    QCOMPARE(w.Form.SGD->geometry(), QRect(280 + 400, 16, 281 + 400, 249 + 500));
    QCOMPARE(w.Form.SGR->geometry(), QRect(568 + 800, 16, 145, 249 + 500));
    QCOMPARE(w.Form.Label3->pos(), QPoint(280 + 400, 0));
    QCOMPARE(w.Form.Label1->pos(), QPoint(568 + 800, 0));
    QCOMPARE(w.Form.EditL1->geometry(), QRect(56, 272 + 500, 49, 21));
    QCOMPARE(w.Form.EditL2->geometry(), QRect(184, 271 + 500, 49, 21));
    QVERIFY(client.contains(w.Form.SGR->geometry()));
    QVERIFY(client.contains(w.Form.EditL1->geometry()));
    // The label of a length field goes with it.
    QCOMPARE(w.Form.EditL1->EditLabel()->geometry().right() + 1 + TLabeledEdit::LabelSpacing,
             w.Form.EditL1->x());
    QVERIFY(qAbs(w.Form.EditL1->EditLabel()->geometry().center().y() -
                 w.Form.EditL1->geometry().center().y()) <= 1);
    // Smaller than written: nothing shrinks.
    w.Form.resize(400, 200);
    QTRY_COMPARE(w.Form.SGC->geometry(), QRect(0, 16, 273, 249));
    QCOMPARE(w.Form.SGR->geometry(), QRect(568, 16, 145, 249));
    w.Form.resize(start);
    QTRY_COMPARE(w.Form.SGD->geometry(), QRect(280, 16, 281, 249));
    QCOMPARE(w.Form.EditL2->geometry(), QRect(184, 271, 49, 21));
  }

  // The starting place where the window fits; on a small or scaled screen (1600 x 1000 at twice
  // the scale is 800 x 500) moved just enough to be whole, never past the free area's corner.
  void StartPositionFitsTheScreen_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("large") << QRect(0, 0, 1920, 1080) << QPoint(319, 315);
    QTest::newRow("just fits") << QRect(0, 0, 1046, 677) << QPoint(319, 315);
    QTest::newRow("scaled twice") << QRect(0, 0, 800, 500) << QPoint(73, 138);
    QTest::newRow("panel on top") << QRect(0, 400, 1200, 400) << QPoint(319, 400);
    QTest::newRow("smaller than the window") << QRect(10, 20, 640, 300) << QPoint(10, 20);
  }

  void StartPositionFitsTheScreen() {
    QFETCH(QRect, available);
    QFETCH(QPoint, position);
    QCOMPARE(TFormTolvane::StartPosition(available, QSize(727, 362)), position);
  }

  void MenuCaptionsAndOrder() {
    TWindow w;
    QStringList captions;
    for (QAction* top : w.Form.menuBar()->actions()) {
      captions << top->text();
      for (QAction* item : top->menu()->actions()) {
        captions << (item->isSeparator() ? QStringLiteral("-") : "  " + item->text());
      }
    }
    QCOMPARE(
        captions,
        QStringList({"Ф&айл", "  &Открыть", "  &Сохранить", "-", "  В&ыход", "&Данные",
                     "  О&чистить", "  Количество элементов", "-", "  Об&работать", "-",
                     "  &Улучшить...", "-", "  С&хема размещения", "  Позиции на сетке...",
                     "  Поменять C и D местами", "&Справка", "  &О программе", "  &Руководство"}));
  }

  // The usual keys, shown in the menus beside the items.
  void StandardShortcuts() {
    TWindow w;
    const std::pair<QAction*, QString> keys[] = {
        {w.Form.FileOpen, "Ctrl+O"},    {w.Form.FileSave, "Ctrl+S"},
        {w.Form.FileExit, "Ctrl+Q"},    {w.Form.DataCalculate, "F5; Ctrl+R"},
        {w.Form.DataImprove, "Ctrl+I"}, {w.Form.HelpAbout, "F1"},
    };
    for (const auto& [action, shortcut] : keys) {
      QCOMPARE(QKeySequence::listToString(action->shortcuts()), shortcut);
    }
    QVERIFY(QTest::qWaitForWindowActive(&w.Form));
    QTest::keyClick(&w.Form, Qt::Key_F5);
    QCOMPARE(w.Form.EditL2->text(), QStringLiteral("0"));
    w.Dialogs.Script(TFileAnswer{});
    QTest::keyClick(&w.Form, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w.Dialogs.Log, QStringList({"Open: "}));
  }

  // On a Latin layout the keys under the Cyrillic accelerators open the menus and choose their
  // items; F10 opens the first menu.
  void AcceleratorsAnswerOnALatinLayout() {
    QCOMPARE(LatinKeyOf(QChar(0x0414)), QLatin1Char('l'));               // Д
    QCOMPARE(MnemonicOf(QStringLiteral("Об&работать")), QChar(0x0440));  // р
    QCOMPARE(MnemonicOf(QStringLiteral("Количество элементов")), QChar());
    TWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.Form));
    QTest::keyClick(&w.Form, Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(w.Form.Data->isVisible());
    QTest::keyClick(w.Form.Data, Qt::Key_H, Qt::NoModifier);  // «Об&работать»
    QTRY_VERIFY(!w.Form.Data->isVisible());
    QCOMPARE(w.Form.EditL2->text(), QStringLiteral("0"));
    QTest::keyClick(&w.Form, Qt::Key_F10);
    QTRY_VERIFY(w.Form.NFile->isVisible());
    w.Dialogs.Script(TFileAnswer{});
    QTest::keyClick(w.Form.NFile, Qt::Key_J, Qt::NoModifier);  // «&Открыть»
    QCOMPARE(w.Dialogs.Log, QStringList({"Open: "}));
  }

  // The window's font (Liberation Sans where "MS Sans Serif" is missing) is narrow enough for
  // five digits in a 40-pixel cell and for each caption in its written width.
  void FiveDigitsAndCaptionsFitTheirWidths() {
    TWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
    const QFont font = w.Form.SGC->font();
    qInfo("window font: %s, %d px", qPrintable(QFontInfo(font).family()), font.pixelSize());
    TStringGrid& grid = *w.Form.SGC;
    const QRect cell = grid.visualRect(grid.model()->index(0, 0));
    QCOMPARE(grid.ColWidth(1), 40);  // the cell's rectangle leaves out the grid line
    // The item delegate keeps the focus frame's margin and one pixel on each side.
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const int room = cell.width() - 2 * margin;
    const int digits = QFontMetrics(font).horizontalAdvance(QStringLiteral("65535"));
    qInfo("65535: %d px in a cell with %d px of room", digits, room);
    QVERIFY2(digits <= room, qPrintable(QStringLiteral("%1 > %2").arg(digits).arg(room)));

    struct TCaption {
      const QWidget* Label;
      QString Text;
      int Width;
    };
    const TCaption captions[] = {
        {w.Form.Label1, QStringLiteral("Результат размещения:"), 145},
        {w.Form.Label2, QString(QChar(0x0421)), 9},
        {w.Form.Label3, QStringLiteral("D"), 10},
        {w.Form.EditL1->EditLabel(), QStringLiteral("L нач = "), 38},
        {w.Form.EditL2->EditLabel(), QStringLiteral("L кон = "), 39},
    };
    for (const TCaption& caption : captions) {
      // What shows: a trailing blank takes room but draws nothing.
      const QFontMetrics metrics(caption.Label->font());
      const int needed = metrics.horizontalAdvance(caption.Text.trimmed());
      qInfo("'%s': %d px (%d with trailing blanks) of %d", qPrintable(caption.Text), needed,
            metrics.horizontalAdvance(caption.Text), caption.Width);
      QVERIFY2(needed <= caption.Width, qPrintable(caption.Text));
    }
    QCOMPARE(w.Form.Label1->width(), 145);
  }

  void CalculateRightAfterStartUp() {
    TWindow w;
    w.Form.DataCalculate->trigger();
    QCOMPARE(w.Form.EditL1->text(), QStringLiteral("0"));
    QCOMPARE(w.Form.EditL2->text(), QStringLiteral("0"));
    QCOMPARE(ResultPairs(*w.Form.SGR, 4), QStringList({"1-1", "2-2", "3-3", "4-4"}));
    QVERIFY(w.Dialogs.Log.isEmpty());
  }

  // Rows and columns move together: the grids show the permuted matrices and L final is the
  // length of the placement; a second run finds everything in place, and its pairs still name
  // the elements and positions as typed.
  void CalculateTwiceInARow() {
    TWindow w;
    w.Dialogs.Script(QStringLiteral("3"));
    w.Form.CountElem->trigger();
    TypeMatrix(*w.Form.SGC, {{0, 3, 1}, {3, 0, 0}, {1, 0, 0}});
    TypeMatrix(*w.Form.SGD, {{0, 1, 4}, {1, 0, 2}, {4, 2, 0}});
    w.Form.DataCalculate->trigger();
    QCOMPARE(w.Form.EditL1->text(), QStringLiteral("7"));
    QCOMPARE(w.Form.EditL2->text(), QStringLiteral("5"));
    QCOMPARE(ResultPairs(*w.Form.SGR, 3), QStringList({"3-3", "2-1", "1-2"}));
    QCOMPARE(GridRows(*w.Form.SGC, 3), QStringList({"0 0 1", "0 0 3", "1 3 0"}));
    QCOMPARE(GridRows(*w.Form.SGD, 3), QStringList({"0 4 2", "4 0 1", "2 1 0"}));
    QCOMPARE(w.Form.SGC->Cell(0, 1), QStringLiteral("1"));  // headers keep reading 1 .. n

    w.Form.DataCalculate->trigger();
    QCOMPARE(w.Form.EditL1->text(), QStringLiteral("5"));
    QCOMPARE(w.Form.EditL2->text(), QStringLiteral("5"));
    QCOMPARE(ResultPairs(*w.Form.SGR, 3), QStringList({"3-3", "2-1", "1-2"}));
    QCOMPARE(w.Dialogs.Log, QStringList({"Count: 4"}));
  }

  void CalculateShowsHalvesWithTheLocaleSeparator() {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TWindow w;
    w.Form.SGC->SetCell(2, 1, QStringLiteral("1"));
    w.Form.SGD->SetCell(2, 1, QStringLiteral("1"));
    w.Form.DataCalculate->trigger();
    const QString initial = w.Form.EditL1->text();
    QLocale::setDefault(saved);
    QCOMPARE(initial, QStringLiteral("0,5"));
  }

  void CalculateReadsTheCellBeingEdited() {
    TWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
    TStringGrid& grid = *w.Form.SGC;
    w.Form.SGD->SetCell(2, 1, QStringLiteral("2"));
    const QModelIndex at = grid.model()->index(0, 1);  // cell (2, 1), entry (1, 2)
    grid.setFocus();
    grid.setCurrentIndex(at);
    QTest::keyClicks(&grid, QStringLiteral("7"));  // typing starts the editor
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(at));
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("3"));
    QCOMPARE(editor->text(), QStringLiteral("73"));
    w.Form.DataCalculate->trigger();
    QCOMPARE(w.Form.EditL1->text(), QStringLiteral("73"));  // 0.5 * 73 * 2
  }

  // A length wider than its field shows its start and an ellipsis, never its end, and the
  // whole number in the tool tip; the field keeps its size.
  void LongLengthsShowTheirStart_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("length");
    QTest::newRow("every entry 30") << "30"
                                    << "1125000";
    QTest::newRow("every entry 65535") << "65535"
                                       << "5368545281250";
    QTest::newRow("every entry 1") << "1"
                                   << "1250";
  }

  void LongLengthsShowTheirStart() {
    QFETCH(QString, entry);
    QFETCH(QString, length);
    TWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
    w.Dialogs.Script(QStringLiteral("50"));
    w.Form.CountElem->trigger();
    for (TStringGrid* grid : {w.Form.SGC, w.Form.SGD}) {
      for (int i = 1; i <= 50; ++i) {
        for (int j = 1; j <= 50; ++j) grid->SetCell(j, i, entry);
      }
    }
    w.Form.DataCalculate->trigger();
    for (TLabeledEdit* edit : {w.Form.EditL1, w.Form.EditL2}) {
      QCOMPARE(edit->text(), length);
      QCOMPARE(edit->toolTip(), length);
      QCOMPARE(edit->size(), QSize(49, 21));
      const QString shown = edit->DisplayedText();
      if (shown != length) {
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(length.startsWith(shown.chopped(1)), qPrintable(shown));
        QVERIFY2(shown.size() >= 3, qPrintable(shown));
      }
    }
    if (length.size() > 10) QVERIFY(w.Form.EditL1->DisplayedText() != length);
    if (length.size() < 5) QCOMPARE(w.Form.EditL1->DisplayedText(), length);
    qInfo("%s shows as %s", qPrintable(length), qPrintable(w.Form.EditL1->DisplayedText()));
  }

  void ClearKeepsCountLengthsAndMatrices() {
    TWindow w;
    FillDiagonal(*w.Form.SGC, 4, QStringLiteral("5"));
    FillDiagonal(*w.Form.SGD, 4, QStringLiteral("4"));
    w.Form.DataCalculate->trigger();
    w.Form.DataClear->trigger();
    QCOMPARE(GridRows(*w.Form.SGC, 4)[0], QStringLiteral("0 0 0 0"));
    QCOMPARE(GridRows(*w.Form.SGD, 4)[0], QStringLiteral("0 0 0 0"));
    QCOMPARE(ResultPairs(*w.Form.SGR, 4), QStringList({"-", "-", "-", "-"}));
    QCOMPARE(w.Form.EditL1->text(), QStringLiteral("40"));
    QCOMPARE(int(w.Form.Problem().MatrixC[1].Values[1]), 5);
    QCOMPARE(int(w.Form.Problem().MatrixD[4].Values[4]), 4);
    QCOMPARE(int(w.Form.Problem().GridSize), 5);
  }

  // An open, «Очистить» and another count leave the result shown as it was, marked as
  // belonging to the earlier data until the next computation; undoing that computation brings
  // the mark back.
  void StaleResultsAreMarkedUntilTheNextComputation_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("pairs");
    QTest::newRow("open") << "open" << QStringList({"2-1", "1-2", "3-3", "4-4"});
    QTest::newRow("clear") << "clear" << QStringList({"-", "-", "-", "-"});
    QTest::newRow("count") << "count" << QStringList({"2-1", "1-2", "3-3"});
  }

  void StaleResultsAreMarkedUntilTheNextComputation() {
    QFETCH(QString, action);
    QFETCH(QStringList, pairs);
    TWindow w;
    TypeMatrix(*w.Form.SGC, {{0, 1, 2, 3}, {1, 0, 1, 2}, {2, 1, 0, 9}, {3, 2, 9, 0}});
    TypeMatrix(*w.Form.SGD, {{0, 5, 1, 1}, {5, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}});
    w.Form.DataCalculate->trigger();
    const QString l1 = w.Form.EditL1->text();
    const QString l2 = w.Form.EditL2->text();
    QVERIFY(!w.Form.Tools().ResultStale());
    const QColor current = w.Form.EditL2->palette().color(QPalette::Text);
    if (action == "open") {
      w.Dialogs.Script(TFileAnswer{WriteFile(*Dir_, "four.dat", DataFile(4))});
      w.Form.FileOpen->trigger();
    } else if (action == "clear") {
      w.Form.DataClear->trigger();
    } else {
      w.Dialogs.Script(QStringLiteral("3"));
      w.Form.CountElem->trigger();
    }
    const int n = w.Form.Problem().ElementCount();
    QCOMPARE(ResultPairs(*w.Form.SGR, n), pairs);
    QCOMPARE(w.Form.EditL1->text(), l1);
    QCOMPARE(w.Form.EditL2->text(), l2);
    QVERIFY(w.Form.Tools().ResultStale());
    const QString note = TWindowCommands::StaleResultNote();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{w.Form.SGR, w.Form.EditL1, w.Form.EditL2}) {
      QVERIFY(widget->palette().color(QPalette::Text) != current);
      QVERIFY(widget->toolTip().contains(note));
      QCOMPARE(widget->accessibleDescription(), note);
    }
    QVERIFY(w.Form.EditL2->toolTip().startsWith(l2));

    w.Form.DataCalculate->trigger();
    QVERIFY(!w.Form.Tools().ResultStale());
    QCOMPARE(w.Form.EditL2->palette().color(QPalette::Text), current);
    QVERIFY(!w.Form.SGR->toolTip().contains(note));
    QCOMPARE(w.Form.EditL2->toolTip(), w.Form.EditL2->text());
    w.Form.Tools().Session().Stack().undo();
    QVERIFY(w.Form.Tools().ResultStale());
  }

  void OpenWithTheSameCountAsksNothing() {
    TWindow w;
    w.Form.DataCalculate->trigger();
    const QString path = WriteFile(*Dir_, "four.dat", DataFile(4));
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Open: "}));
    QCOMPARE(GridRows(*w.Form.SGC, 4),
             QStringList({"11 12 13 14", "21 22 23 24", "31 32 33 34", "41 42 43 44"}));
    QCOMPARE(GridRows(*w.Form.SGD, 4)[3], QStringLiteral("141 142 143 144"));
    // The result grid and the lengths keep what the last computation showed.
    QCOMPARE(ResultPairs(*w.Form.SGR, 4)[3], QStringLiteral("4-4"));
    QCOMPARE(w.Form.EditL1->text(), QStringLiteral("0"));
    // The dialog proposes the chosen file next time; a cancelled run keeps it.
    w.Dialogs.Script(TFileAnswer{});
    w.Dialogs.Script(TFileAnswer{});
    w.Form.FileOpen->trigger();
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Open: ", "Open: " + path, "Open: " + path}));
  }

  void OpenWithAnotherCountAnsweredYes() {
    TWindow w;
    const QString path = WriteFile(*Dir_, "six.dat", DataFile(6));
    w.Dialogs.Script(TFileAnswer{path});
    w.Dialogs.Script(true);
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Open: ",
                                         "Confirm: Количество элементов из файла отличается от "
                                         "текущего числа элементов. Загрузить данные из файла?"}));
    QCOMPARE(int(w.Form.Problem().GridSize), 7);
    for (TStringGrid* grid : {w.Form.SGC, w.Form.SGD}) {
      QCOMPARE(grid->ColCount(), 7);
      QCOMPARE(grid->RowCount(), 7);
      QCOMPARE(grid->Cell(0, 6), QStringLiteral("6"));
      QCOMPARE(grid->Cell(6, 0), QStringLiteral("6"));
      QCOMPARE(grid->model()->rowCount(), 6);
    }
    QCOMPARE(GridRows(*w.Form.SGC, 6)[5], QStringLiteral("61 62 63 64 65 66"));
    QCOMPARE(GridRows(*w.Form.SGD, 6)[0], QStringLiteral("111 112 113 114 115 116"));
    QCOMPARE(w.Form.SGR->ColCount(), 2);
    QCOMPARE(w.Form.SGR->RowCount(), 7);
  }

  void OpenWithAnotherCountAnsweredNo() {
    TWindow w;
    FillDiagonal(*w.Form.SGC, 4, QStringLiteral("9"));
    w.Form.DataCalculate->trigger();
    const QString path = WriteFile(*Dir_, "six.dat", DataFile(6));
    w.Dialogs.Script(TFileAnswer{path});
    w.Dialogs.Script(false);
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Dialogs.Log.size(), 2);
    QVERIFY(w.Dialogs.Log[1].startsWith("Confirm: "));
    QCOMPARE(int(w.Form.Problem().GridSize), 5);
    QCOMPARE(w.Form.SGC->ColCount(), 5);
    QCOMPARE(GridRows(*w.Form.SGC, 4)[0], QStringLiteral("9 0 0 0"));
    QCOMPARE(int(w.Form.Problem().MatrixC[1].Values[1]), 9);
    QCOMPARE(int(w.Form.Problem().MatrixC[1].Values[2]), 0);
    QCOMPARE(w.Form.EditL1->text(), QStringLiteral("0"));
  }

  // Failed loads show their box, ask nothing and change nothing.
  // The written box, and under it the file and what is wrong with it.
  void OpenFailures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("reason");
    const QString entry = "Error: Ошибка чтения файла. Операция прервана.";
    QTest::newRow("short, same count") << Words({5, 1, 2, 3}) << entry << "(needs 66 bytes)";
    QTest::newRow("short, other count") << DataFile(6).left(40) << entry << "(needs 146 bytes)";
    QTest::newRow("odd byte short of the last word")
        << DataFile(4).chopped(1) << entry << "(needs 66 bytes)";
    const QString range = "Error: Недопустимое количество элементов в файле. Операция прервана.";
    QTest::newRow("count 2") << DataFile(2) << range << "count 2 is outside 3 .. 50";
    QTest::newRow("count 51") << DataFile(51) << range << "count 51 is outside 3 .. 50";
    QTest::newRow("count 0") << Words({0}) << range << "outside 3 .. 50";
    QTest::newRow("count 65535") << Words({65535}) << range << "count 65534 is outside";
    const QString tooShort = "General: Read beyond end of file.";
    QTest::newRow("empty file") << QByteArray() << tooShort << "no element count";
    QTest::newRow("one byte") << QByteArray(1, '\5') << tooShort << "no element count";
  }

  void OpenFailures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, box);
    QFETCH(QString, reason);
    TWindow w;
    FillDiagonal(*w.Form.SGC, 4, QStringLiteral("8"));
    w.Form.DataCalculate->trigger();
    const QString path = WriteFile(*Dir_, "bad.dat", bytes);
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Open: ", box}));
    QCOMPARE(w.Dialogs.Details.size(), 1);
    QVERIFY2(w.Dialogs.Details[0].startsWith(path + ": "), qPrintable(w.Dialogs.Details[0]));
    QVERIFY2(w.Dialogs.Details[0].contains(reason), qPrintable(w.Dialogs.Details[0]));
    QCOMPARE(int(w.Form.Problem().GridSize), 5);
    QCOMPARE(w.Form.SGC->ColCount(), 5);
    QCOMPARE(w.Form.SGR->RowCount(), 5);
    QCOMPARE(GridRows(*w.Form.SGC, 4)[1], QStringLiteral("0 8 0 0"));
    QCOMPARE(int(w.Form.Problem().MatrixC[2].Values[2]), 8);
    QCOMPARE(int(w.Form.Problem().MatrixC[1].Values[2]), 0);
  }

  void OpenMissingFile() {
    TWindow w;
    const QString path = Dir_->filePath("missing.dat");
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Open: ", "Error: Ошибка чтения из файла!"}));
    // The system's reason under the box's text.
    QCOMPARE(w.Dialogs.Details.size(), 1);
    QVERIFY2(w.Dialogs.Details[0].startsWith(path + ": ") &&
                 w.Dialogs.Details[0].contains("No such file or directory"),
             qPrintable(w.Dialogs.Details[0]));
  }

  void SaveStoresLettersAsZeroAndKeepsTheirText() {
    TWindow w;
    w.Form.SGC->SetCell(2, 1, QStringLiteral("abc"));
    w.Form.SGC->SetCell(1, 1, QStringLiteral("-1"));
    w.Form.SGD->SetCell(4, 4, QStringLiteral("258"));
    const QString path = Dir_->filePath("saved.dat");
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileSave->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Save: DataFile.dat"}));
    QByteArray expected = Words({5});
    expected += Words({65535});
    expected += QByteArray(2 * 31 - 2, '\0');
    expected += Words({258});
    QCOMPARE(ReadFile(path).toHex(' '), expected.toHex(' '));
    QCOMPARE(w.Form.SGC->Cell(2, 1), QStringLiteral("abc"));
    QCOMPARE(w.Form.SGC->Cell(1, 1), QStringLiteral("-1"));
    // The dialog proposes the chosen file next time.
    w.Dialogs.Script(TFileAnswer{});
    w.Form.FileSave->trigger();
    QCOMPARE(w.Dialogs.Log.last(), "Save: " + path);
  }

  void SaveCancelledWritesNothing() {
    TWindow w;
    w.Form.SGC->SetCell(3, 3, QStringLiteral("6"));
    w.Dialogs.Script(TFileAnswer{});
    w.Form.FileSave->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Save: DataFile.dat"}));
    QVERIFY(QDir(Dir_->path()).isEmpty());
    // The grids were read before the dialog ran.
    QCOMPARE(int(w.Form.Problem().MatrixC[3].Values[3]), 6);
    w.Dialogs.Script(TFileAnswer{});
    w.Form.FileSave->trigger();
    QCOMPARE(w.Dialogs.Log.last(), QStringLiteral("Save: DataFile.dat"));
  }

  void SaveToATargetThatCannotBeCreated() {
    TWindow w;
    const QString path = Dir_->filePath("no such folder/x.dat");
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileSave->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Save: DataFile.dat", "Error: Ошибка записи в файл!"}));
    QCOMPARE(w.Dialogs.Details.size(), 1);
    QVERIFY2(w.Dialogs.Details[0].startsWith(path + ": ") &&
                 w.Dialogs.Details[0].contains("No such file or directory"),
             qPrintable(w.Dialogs.Details[0]));
  }

  void SaveThenOpenRoundTrip() {
    TWindow w;
    w.Form.SGD->SetCell(3, 2, QStringLiteral("$FFFF"));
    const QString path = Dir_->filePath("round.dat");
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileSave->trigger();
    w.Form.DataClear->trigger();
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Form.SGD->Cell(3, 2), QStringLiteral("65535"));
    QCOMPARE(w.Dialogs.Log.size(), 2);
  }

  void CountBoxAsksUntilTheAnswerIsInRange() {
    TWindow w;
    for (const char* answer : {"2", "51", "", "a", "50"}) w.Dialogs.Script(QString(answer));
    w.Form.CountElem->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList(5, QStringLiteral("Count: 4")));
    QCOMPARE(int(w.Form.Problem().GridSize), 51);
    QCOMPARE(w.Form.SGC->ColCount(), 51);
    QCOMPARE(w.Form.SGD->RowCount(), 51);
    QCOMPARE(w.Form.SGC->Cell(50, 0), QStringLiteral("50"));
    QCOMPARE(w.Form.SGR->RowCount(), 51);
    QCOMPARE(w.Form.SGR->ColCount(), 2);
    // Cells that come into view are empty and count as 0.
    QCOMPARE(w.Form.SGC->Cell(50, 50), QString());
    w.Form.DataCalculate->trigger();
    QCOMPARE(w.Form.EditL1->text(), QStringLiteral("0"));
    QCOMPARE(w.Form.SGC->Cell(50, 50), QStringLiteral("0"));
  }

  void CountBoxCancelledKeepsTheCount() {
    TWindow w;
    w.Dialogs.Script(QStringLiteral(" 6"));  // leading blanks are allowed
    w.Form.CountElem->trigger();
    w.Dialogs.Script(QStringLiteral("6"));  // Cancel hands back the text it was given
    w.Form.CountElem->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Count: 4", "Count: 6"}));
    QCOMPARE(int(w.Form.Problem().GridSize), 7);
  }

  void CountLoweredAndRaisedShowsEarlierText() {
    TWindow w;
    w.Dialogs.Script(QStringLiteral("6"));
    w.Form.CountElem->trigger();
    w.Form.SGC->SetCell(6, 5, QStringLiteral("65"));
    w.Form.SGD->SetCell(5, 6, QStringLiteral("56"));
    w.Dialogs.Script(QStringLiteral("4"));
    w.Dialogs.Script(QStringLiteral("6"));
    w.Form.CountElem->trigger();
    QCOMPARE(w.Form.SGC->model()->rowCount(), 4);
    w.Form.CountElem->trigger();
    QCOMPARE(w.Form.SGC->model()->index(4, 5).data().toString(), QStringLiteral("65"));
    QCOMPARE(w.Form.SGD->model()->index(5, 4).data().toString(), QStringLiteral("56"));
  }

  void ExceptionReachesTheGeneralReportAndTheProgramCarriesOn() {
    class TFailingDialogs : public TScriptedDialogs {
     public:
      std::optional<QString> OpenFileName(const TFileDialogState&) override {
        throw std::runtime_error("Dialog broke down");
      }
    };
    TFailingDialogs dialogs;
    TFormTolvane form(dialogs);
    form.show();
    form.FileOpen->trigger();
    QCOMPARE(dialogs.Log, QStringList({"General: Dialog broke down."}));
    form.DataCalculate->trigger();
    QCOMPARE(form.EditL1->text(), QStringLiteral("0"));
  }

  // Tab and Ctrl+Tab run SGC, SGD, SGR, EditL1, EditL2 and round again (Shift backwards), from
  // a cell or from a cell being edited, whose text stays in the cell; the arrows, not Tab, move
  // between cells. Screen readers hear the grids' names.
  void TabRunsThroughTheControlsInTheWrittenOrder_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("start");  // in the written order, from 0
    QTest::addColumn<int>("steps");
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << false << 0 << 5;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << shift << false << 0 << 5;
    QTest::newRow("Tab while editing") << int(Qt::Key_Tab) << 0 << true << 0 << 5;
    QTest::newRow("Shift+Tab while editing") << int(Qt::Key_Backtab) << shift << true << 2 << 5;
    // Qt leaves Ctrl+Tab to the focus widget: the grids pass it on, the length fields not.
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << false << 0 << 3;
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << (ctrl | shift) << false << 2 << 3;
    QTest::newRow("Ctrl+Tab while editing") << int(Qt::Key_Tab) << ctrl << true << 0 << 3;
  }

  void TabRunsThroughTheControlsInTheWrittenOrder() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, editing);
    QFETCH(int, start);
    QFETCH(int, steps);
    TWindow w;
    w.Form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.Form));
    const QList<QWidget*> order = {w.Form.SGC, w.Form.SGD, w.Form.SGR, w.Form.EditL1,
                                   w.Form.EditL2};
    const bool forward = key == Qt::Key_Tab;
    order[start]->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), order[start]);
    for (int step = 1; step <= steps; ++step) {
      QWidget* from = QApplication::focusWidget();
      auto* grid = qobject_cast<TStringGrid*>(from);
      QString typed;
      if (editing && grid != nullptr) {
        const QModelIndex cell = grid->model()->index(0, 0);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QVERIFY(grid->indexWidget(cell) != nullptr);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("75"));
        typed = grid->Cell(grid->FixedCols(), 1);
        QVERIFY(typed.endsWith(QStringLiteral("75")));
      }
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
      const int at = ((forward ? start + step : start - step) % 5 + 5) % 5;
      QVERIFY2(QApplication::focusWidget() == order[at],
               qPrintable(QStringLiteral("step %1 from %2 went to %3")
                              .arg(step)
                              .arg(from->accessibleName(),
                                   QApplication::focusWidget()->metaObject()->className())));
      if (grid != nullptr) {
        QVERIFY(grid->indexWidget(grid->currentIndex()) == nullptr);
        // The current cell stays where it was: Tab did not move inside the grid.
        QCOMPARE(grid->currentIndex().row(), 0);
        if (editing) QCOMPARE(grid->Cell(grid->FixedCols(), 1), typed);
      }
    }
    QCOMPARE(w.Form.SGC->accessibleName(), QStringLiteral("C"));
    QCOMPARE(w.Form.SGD->accessibleName(), QStringLiteral("D"));
    QCOMPARE(w.Form.SGR->accessibleName(), QStringLiteral("Результат размещения"));
  }

  // The entry cells of C and D that read as another number say so; the result grid, which
  // nothing reads, does not.
  void MatrixCellsReadOtherwiseStandOut() {
    TWindow w;
    w.Form.SGC->SetCell(1, 1, QStringLiteral("-5"));
    w.Form.SGD->SetCell(2, 1, QStringLiteral("70000"));
    w.Form.SGR->SetCell(0, 1, QStringLiteral("-5"));
    QCOMPARE(w.Form.SGC->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Читается как 65531"));
    QCOMPARE(w.Form.SGD->model()->index(0, 1).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Читается как 4464"));
    QCOMPARE(w.Form.SGC->model()->index(0, 1).data(Qt::ToolTipRole), QVariant());
    QCOMPARE(w.Form.SGR->model()->index(0, 0).data(Qt::ToolTipRole), QVariant());
  }

  void ExitClosesTheWindow() {
    TWindow w;
    QVERIFY(w.Form.isVisible());
    w.Form.FileExit->trigger();
    QVERIFY(!w.Form.isVisible());
    QVERIFY(w.Dialogs.Log.isEmpty());
  }

 private:
  std::unique_ptr<QTemporaryDir> Dir_;
};

}  // namespace tolvane

QTEST_MAIN(tolvane::FormCommandsTest)
#include "form_commands_test.moc"
