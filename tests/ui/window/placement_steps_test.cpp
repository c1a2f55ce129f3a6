// The placement as the designer steers it: the drawing follows the placement the grids
// describe (never the result grid's older pairs), a drag exchanges two elements as one undo
// step with the exact L, pins hold through «Обработать», «Улучшить...», undo and redo and go
// with a new problem, and C and D exchange roles keeping every L.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "common/number_text.h"
#include "data_file_bytes.h"
#include "qap_test_support.h"
#include "scripted_dialogs.h"
#include "scripted_grid_and_picture_dialogs.h"
#include "window/main_window.h"

namespace tolvane {

using test::TFileAnswer;
using test::TScriptedDialogs;
using test::TScriptedGridAndPictureDialogs;

namespace {

constexpr int kWaitMs = 30000;

std::size_t At(int k) { return static_cast<std::size_t>(k); }

struct TWindow {
  TScriptedDialogs Dialogs;
  TScriptedGridAndPictureDialogs Tools;
  TFormTolvane Form{Dialogs, Tools};
  TQapInstance Typed;

  TWindow() {
    Form.show();
    QCoreApplication::processEvents();
  }

  // Types instance into the grids at its count and opens the drawing.
  TPlacementDrawing& Show(const TQapInstance& instance) {
    Typed = instance;
    if (instance.Size != Form.Problem().ElementCount()) {
      Dialogs.Script(QString::number(instance.Size));
      Form.CountElem->trigger();
    }
    for (int i = 0; i < instance.Size; ++i) {
      for (int j = 0; j < instance.Size; ++j) {
        Form.SGC->SetCell(j + 1, i + 1, QString::number(instance.C(i, j)));
        Form.SGD->SetCell(j + 1, i + 1, QString::number(instance.D(i, j)));
      }
    }
    Form.DataDrawing->trigger();
    TPlacementDrawing& drawing = *Form.Tools().Drawing()->Drawing;
    if (!QTest::qWaitForWindowExposed(Form.Tools().Drawing())) qFatal("no drawing window");
    Dialogs.Log.clear();
    return drawing;
  }

  TPlacementDrawing& Drawing() { return *Form.Tools().Drawing()->Drawing; }

  // Drags element a's box onto element b's with the mouse.
  void Drag(int a, int b) {
    TPlacementDrawing& drawing = Drawing();
    const QRectF area(drawing.rect());
    const auto centre = [&](int element) {
      return drawing.PositionCentre(drawing.Data().PositionOf[At(element)], area).toPoint();
    };
    QTest::mousePress(&drawing, Qt::LeftButton, Qt::NoModifier, centre(a));
    QTest::mouseMove(&drawing, (centre(a) + centre(b)) / 2);
    QTest::mouseMove(&drawing, centre(b));
    // A pinned box does not start a drag.
    if (!drawing.IsPinned(a)) QTRY_COMPARE(drawing.DropTarget(), std::optional<int>(b));
    QTest::mouseRelease(&drawing, Qt::LeftButton, Qt::NoModifier, centre(b));
  }

  // Pins or lets go element through its box's menu.
  void TogglePin(int element) {
    std::unique_ptr<QMenu> menu(Drawing().BoxMenu(element));
    menu->actions().front()->trigger();
  }

  // The element each position holds, from the drawing, in the user's numbering.
  std::vector<int> Placement() { return Drawing().Data().PositionOf; }

  // The placement the result grid's pairs give, element -> position, counted from 0; -1 for an
  // element no pair names.
  std::vector<int> ResultPlacement() {
    const int n = Form.Problem().ElementCount();
    std::vector<int> placement(At(n), -1);
    for (int k = 1; k <= n; ++k) {
      const int element = Form.SGR->Cell(0, k).toInt() - 1;
      if (element >= 0 && element < n) placement[At(element)] = Form.SGR->Cell(1, k).toInt() - 1;
    }
    return placement;
  }
};

TQapInstance RandomInstance(int n, std::uint64_t seed) {
  return testing::RandomQapInstance(n, seed, 20, false, true, false);
}

}  // namespace

class PlacementStepsTest : public QObject {
  Q_OBJECT

 private slots:
  // After «Обработать» and an open of the same file, the grids describe element i on
  // position i: so does the drawing, though the result grid keeps the old pairs.
  void AnOpenedProblemIsDrawnAsItsGridsDescribeIt() {
    TWindow w;
    const TQapInstance instance = RandomInstance(6, 3);
    QByteArray bytes = Words({7});
    for (const auto* matrix : {&instance.Connections, &instance.Distances}) {
      for (std::int64_t entry : *matrix) bytes += Words({static_cast<int>(entry)});
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("same.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    w.Dialogs.Script(TFileAnswer{path});
    w.Dialogs.Script(true);  // 6 elements, not 4
    w.Form.FileOpen->trigger();
    TPlacementDrawing& drawing = w.Show(instance);
    w.Form.DataCalculate->trigger();
    QVERIFY(drawing.Data().PositionOf != testing::IdentityPlacement(6));
    const QString pairs = w.Form.SGR->Cell(0, 1) + w.Form.SGR->Cell(1, 1);
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileOpen->trigger();
    QCOMPARE(drawing.Data().PositionOf, testing::IdentityPlacement(6));
    QCOMPARE(drawing.Objective(), QapObjective(instance, testing::IdentityPlacement(6)));
    QCOMPARE(w.Form.SGR->Cell(0, 1) + w.Form.SGR->Cell(1, 1), pairs);  // as written
  }

  // Dropping a box on another exchanges the two elements: one undo step, the grids and pairs
  // as «Применить» would show that placement, «L кон» its exact length; the drag's preview
  // priced the same.
  void ADragExchangesTwoElementsAsOneStep() {
    TWindow w;
    TPlacementDrawing& drawing = w.Show(RandomInstance(7, 5));
    w.Form.DataCalculate->trigger();  // rows reordered: the drag works on relabelled rows
    const std::vector<int> before = w.Placement();
    const QString l2 = w.Form.EditL2->text();
    const int steps = w.Form.Tools().Session().Stack().count();
    std::vector<int> swapped = before;
    std::swap(swapped[0], swapped[4]);
    QCOMPARE(drawing.SwapObjective(0, 4), QapObjective(w.Typed, swapped));

    w.Drag(0, 4);
    QCOMPARE(w.Placement(), swapped);
    QCOMPARE(w.Form.Tools().Session().Stack().count(), steps + 1);
    QCOMPARE(w.Form.EditL1->text(), l2);
    QCOMPARE(w.Form.EditL2->text(), LengthText(QapLength(w.Typed, swapped)));
    QCOMPARE(drawing.Objective(), QapObjective(w.Typed, swapped));
    // The grids describe the new placement row by row, and the pairs number the rows before.
    const TRowLabels& labels = w.Form.Tools().Session().Labels();
    for (int k = 0; k < 7; ++k) {
      QCOMPARE(labels.Positions[At(k)], swapped[At(labels.Elements[At(k)])]);
      for (int l = 0; l < 7; ++l) {
        QCOMPARE(w.Form.SGC->Cell(l + 1, k + 1),
                 QString::number(w.Typed.C(labels.Elements[At(k)], labels.Elements[At(l)])));
        QCOMPARE(w.Form.SGD->Cell(l + 1, k + 1),
                 QString::number(w.Typed.D(labels.Positions[At(k)], labels.Positions[At(l)])));
      }
    }
    w.Form.Tools().EditC().UndoAction->trigger();
    QCOMPARE(w.Placement(), before);
    QCOMPARE(w.Form.EditL2->text(), l2);
    w.Form.Tools().EditC().RedoAction->trigger();
    QCOMPARE(w.Placement(), swapped);
    // Ctrl+Z in the drawing undoes there too.
    QTest::keyClick(&drawing, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.Placement(), before);
    QTest::keyClick(&drawing, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w.Placement(), swapped);
    // Another count starts a new numbering; undoing it brings the numbering back.
    w.Dialogs.Script(QStringLiteral("5"));
    w.Form.CountElem->trigger();
    QCOMPARE(w.Placement(), testing::IdentityPlacement(5));
    w.Form.Tools().Session().Stack().undo();
    QCOMPARE(w.Placement(), swapped);
    QVERIFY(w.Dialogs.Log.size() == 1);
  }

  // The result grid, the drawing and «L кон» speak of one placement in the numbering as typed,
  // through repeated «Обработать», drags, undo and redo.
  void ThePairsNameThePlacementTheDrawingShows() {
    TWindow w;
    w.Show(RandomInstance(7, 21));
    const auto check = [&](const char* after) {
      const std::vector<int> placement = w.Placement();
      QVERIFY2(w.ResultPlacement() == placement, after);
      QVERIFY2(w.Form.EditL2->text() == LengthText(QapLength(w.Typed, placement)), after);
    };
    w.Form.DataCalculate->trigger();
    QVERIFY(w.Placement() != testing::IdentityPlacement(7));
    check("the first run");
    w.Drag(0, 3);
    check("a drag");
    w.Form.DataCalculate->trigger();
    check("a second run");
    w.Drag(2, 5);
    check("a second drag");
    w.Form.Tools().Session().Stack().undo();
    check("undo");
    w.Form.Tools().Session().Stack().redo();
    check("redo");
  }

  // By keyboard: arrows to a box, Enter, arrows to another, Enter; P pins.
  void TheKeyboardExchangesAndPins() {
    TWindow w;
    TPlacementDrawing& drawing = w.Show(RandomInstance(4, 9));
    drawing.setFocus();
    drawing.SetCurrent(0);
    QTest::keyClick(&drawing, Qt::Key_Return);
    QCOMPARE(drawing.Marked(), std::optional<int>(0));
    drawing.SetCurrent(2);
    QCOMPARE(drawing.accessibleDescription(), QStringLiteral("Элемент 3 на позиции 3"));
    QTest::keyClick(&drawing, Qt::Key_Return);
    QCOMPARE(w.Placement(), std::vector<int>({2, 1, 0, 3}));
    QTest::keyClick(&drawing, Qt::Key_P);
    QVERIFY(drawing.IsPinned(0));  // element 1 now sits on position 3
    QCOMPARE(drawing.BoxName(2), QStringLiteral("Элемент 1 на позиции 3, закреплён"));
    QTest::keyClick(&drawing, Qt::Key_Right);
    QVERIFY(drawing.Current().has_value());
  }

  void PinsHoldThroughStepsAndGoWithANewProblem() {
    TWindow w;
    TPlacementDrawing& drawing = w.Show(RandomInstance(8, 11));
    w.TogglePin(2);
    w.TogglePin(6);
    QVERIFY(drawing.IsPinned(2) && drawing.IsPinned(6));
    const std::vector<int> start = w.Placement();
    // The ordering rule keeps them where they are; undo and redo keep them pinned.
    w.Form.DataCalculate->trigger();
    QCOMPARE(w.Placement()[2], start[2]);
    QCOMPARE(w.Placement()[6], start[6]);
    QCOMPARE(w.Form.EditL2->text(), LengthText(QapLength(w.Typed, w.Placement())));
    w.Form.Tools().Session().Stack().undo();
    QVERIFY(drawing.IsPinned(2) && drawing.IsPinned(6));
    w.Form.Tools().Session().Stack().redo();
    QVERIFY(drawing.IsPinned(2) && drawing.IsPinned(6));
    QCOMPARE(w.Form.Tools().Session().PinCount(), 2);

    // A pinned element is not moved by a drag, and the user is told.
    const std::vector<int> now = w.Placement();
    const int steps = w.Form.Tools().Session().Stack().count();
    w.Drag(2, 3);
    QCOMPARE(w.Placement(), now);
    QCOMPARE(w.Form.Tools().Session().Stack().count(), steps);
    QVERIFY(drawing.Message().startsWith(QStringLiteral("Элемент 3 закреплён")));
    QCOMPARE(w.Form.Tools().Drawing()->Message->text(), drawing.Message());
    // The note goes with the next command, and with the next press in the drawing.
    w.Form.DataCalculate->trigger();
    QCOMPARE(drawing.Message(), QString());
    QCOMPARE(w.Form.Tools().Drawing()->Message->text(), QString());
    w.Drag(2, 3);
    QVERIFY(!drawing.Message().isEmpty());
    QTest::keyClick(&drawing, Qt::Key_Right);
    QCOMPARE(drawing.Message(), QString());

    // The result grid's menu names the row's element as the drawing does, and lets it go.
    const int row = w.Form.Tools().Session().Labels().RowOfElement(6) + 1;
    std::unique_ptr<QMenu> menu(w.Form.Tools().ResultRowMenu(row));
    QCOMPARE(menu->actions().front()->text(), QStringLiteral("Открепить элемент 7"));
    menu->actions().front()->trigger();
    QVERIFY(!drawing.IsPinned(6));
    menu.reset(w.Form.Tools().ResultRowMenu(row));
    QCOMPARE(menu->actions().front()->text(),
             QStringLiteral("Закрепить элемент 7 на позиции %1").arg(w.Placement()[6] + 1));
    menu->actions().front()->trigger();
    QVERIFY(drawing.IsPinned(6));

    // Another count, «Очистить», another file: no pins.
    w.Dialogs.Script(QStringLiteral("9"));
    w.Form.CountElem->trigger();
    QCOMPARE(w.Form.Tools().Session().PinCount(), 0);
    w.TogglePin(1);
    w.Form.DataClear->trigger();
    QCOMPARE(w.Form.Tools().Session().PinCount(), 0);
    QCOMPARE(drawing.Data().PositionOf, testing::IdentityPlacement(9));
    w.TogglePin(1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Words({4, 0, 1, 2, 1, 0, 3, 2, 3, 0, 0, 1, 2, 1, 0, 1, 2, 1, 0}));
    file.close();
    w.Dialogs.Script(TFileAnswer{path});
    w.Dialogs.Script(true);
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Form.Tools().Session().PinCount(), 0);
    QVERIFY(!drawing.IsPinned(1));
  }

  // «Улучшить...» and «Доказать оптимум» keep the pins and say how many.
  void TheSearchAndTheProofKeepThePins() {
    for (const bool proof : {false, true}) {
      TWindow w;
      TPlacementDrawing& drawing = w.Show(RandomInstance(9, proof ? 21 : 17));
      w.Drag(0, 5);
      w.TogglePin(0);
      w.TogglePin(4);
      const std::vector<int> pinned = w.Placement();
      w.Dialogs.Script(test::TImproveScript([&](TImproveDialog& dialog) {
        QCOMPARE(dialog.Pinned->text(), QStringLiteral("2"));
        dialog.SecondsBox->setValue(0.5);
        if (proof) dialog.ModeBox->setCurrentIndex(1);
        dialog.StartButton->click();
        QVERIFY(QTest::qWaitFor([&] { return !dialog.IsRunning(); }, kWaitMs));
        dialog.ApplyButton->click();
      }));
      w.Form.DataImprove->trigger();
      QCOMPARE(w.Placement()[0], pinned[0]);
      QCOMPARE(w.Placement()[4], pinned[4]);
      QVERIFY(drawing.IsPinned(0) && drawing.IsPinned(4));
      QCOMPARE(w.Form.EditL2->text(), LengthText(QapLength(w.Typed, w.Placement())));
    }
  }

  // Pins that leave one placement: the run ends at once with it, as optimal.
  void PinsThatLeaveOnePlacementEndTheRunAtOnce() {
    TWindow w;
    w.Show(RandomInstance(4, 2));
    for (int element : {0, 1, 3}) w.TogglePin(element);
    w.Dialogs.Script(test::TImproveScript([&](TImproveDialog& dialog) {
      dialog.StartButton->click();
      QVERIFY(QTest::qWaitFor([&] { return !dialog.IsRunning(); }, kWaitMs));
      QCOMPARE(dialog.Status->text(), TImproveDialog::Optimum);
      QCOMPARE(dialog.Result()->Placement, testing::IdentityPlacement(4));
      dialog.reject();
    }));
    w.Form.DataImprove->trigger();
  }

  // «Позиции на сетке...» writes D for positions numbered row by row: row k is position k
  // from then on; undo brings the numbering before.
  void PositionsOnAGridNumberTheRowsAfresh() {
    TWindow w;
    TPlacementDrawing& drawing = w.Show(RandomInstance(6, 8));
    w.Drag(0, 5);
    const std::vector<int> dragged = w.Placement();
    w.Tools.GridAnswers = {TGridPositions{2, 3, 1, TGridMeasure::Manhattan}};
    w.Form.DataGridPositions->trigger();
    const TRowLabels& labels = w.Form.Tools().Session().Labels();
    QCOMPARE(labels.Positions, testing::IdentityPlacement(6));
    QCOMPARE(drawing.Data().PositionOf, labels.Placement());
    QVERIFY(drawing.Layout().Grid.has_value());
    w.Form.Tools().Session().Stack().undo();
    QCOMPARE(w.Placement(), dragged);
  }

  // C and D exchanged: one step, every L kept with the placement inverted, pins with it.
  void ExchangingCAndDKeepsL() {
    TWindow w;
    TPlacementDrawing& drawing = w.Show(RandomInstance(6, 4));
    w.Drag(1, 3);
    w.Drag(0, 5);
    w.TogglePin(5);
    const std::vector<int> placement = w.Placement();
    const std::int64_t objective = drawing.Objective();
    const int steps = w.Form.Tools().Session().Stack().count();
    w.Form.DataExchangeRoles->trigger();
    QCOMPARE(w.Form.Tools().Session().Stack().count(), steps + 1);
    QCOMPARE(drawing.Objective(), objective);
    for (int e = 0; e < 6; ++e) QCOMPARE(w.Placement()[At(placement[At(e)])], e);
    // The pairs read the other way round, as the drawing does.
    QCOMPARE(w.ResultPlacement(), w.Placement());
    QVERIFY(drawing.IsPinned(placement[5]));
    QCOMPARE(w.Form.Tools().Session().PinCount(), 1);
    w.Form.Tools().Session().Stack().undo();
    QCOMPARE(w.Placement(), placement);
    QCOMPARE(w.ResultPlacement(), placement);
    QVERIFY(drawing.IsPinned(5));
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::PlacementStepsTest)
#include "placement_steps_test.moc"
