// «Улучшить...» through the dialogs seam: the real dialog and its worker thread, driven as a
// user would (buttons, Escape, the close button, the main window closed during a run).
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "common/number_text.h"
#include "common/qt_dialogs.h"
#include "improve/method_runner.h"
#include "qap_test_support.h"
#include "scripted_dialogs.h"
#include "window/main_window.h"

namespace tolvane {

using test::TImproveScript;
using test::TScriptedDialogs;

namespace {

constexpr int kWaitMs = 30000;  // a bound on waiting for a run, far above what any run takes

struct TWindow {
  TScriptedDialogs Dialogs;
  TFormTolvane Form{Dialogs};
  TWindow() { Form.show(); }

  // Shows instance in the grids, at its element count.
  void Show(const TQapInstance& instance) {
    Dialogs.Script(QString::number(instance.Size));
    Form.CountElem->trigger();
    for (int i = 0; i < instance.Size; ++i) {
      for (int j = 0; j < instance.Size; ++j) {
        Form.SGC->SetCell(j + 1, i + 1, QString::number(instance.C(i, j)));
        Form.SGD->SetCell(j + 1, i + 1, QString::number(instance.D(i, j)));
      }
    }
    Dialogs.Log.clear();
  }

  // Runs «Улучшить...» with script acting in the dialog.
  void Improve(TImproveScript script) {
    Dialogs.Script(std::move(script));
    Form.DataImprove->trigger();
  }
};

// The program's own dialogs, with the improve dialog run as the program runs it and script
// acting in it from inside that run; the test opens no other box.
class TProgramDialogs : public TQtDialogs {
 public:
  TImproveScript Script;
  void RunImproveDialog(QDialog& dialog) override {
    QTimer::singleShot(0, &dialog, [this, &dialog] {
      // A failed check leaves the script early: the dialog still closes and the test goes on.
      struct TClose {
        QDialog& Dialog;
        ~TClose() {
          if (Dialog.isVisible()) Dialog.reject();
        }
      } close{dialog};
      Script(dynamic_cast<TImproveDialog&>(dialog));
    });
    TQtDialogs::RunImproveDialog(dialog);
  }
};

// The close button of the window's frame, as Qt hands it on: dropped while a modal window
// blocks the window (Qt's close request handling does that), else a close event to it.
bool CloseFromTheFrame(QWidget& window) {
  const QWindow* modal = QGuiApplication::modalWindow();
  if (modal != nullptr && modal != window.windowHandle()) return false;
  QCloseEvent event;
  QCoreApplication::sendEvent(window.windowHandle(), &event);
  return event.isAccepted();
}

// What the window shows: both grids' entries, the pairs and the lengths.
struct TShown {
  QStringList C, D, Pairs;
  QString L1, L2;
  bool operator==(const TShown&) const = default;
};

TShown Shown(const TFormTolvane& form) {
  TShown shown;
  const int n = const_cast<TFormTolvane&>(form).Problem().ElementCount();
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      shown.C << form.SGC->Cell(j, i);
      shown.D << form.SGD->Cell(j, i);
    }
    shown.Pairs << form.SGR->Cell(0, i) + QLatin1Char('-') + form.SGR->Cell(1, i);
  }
  shown.L1 = form.EditL1->text();
  shown.L2 = form.EditL2->text();
  return shown;
}

TQapInstance RandomInstance(int n, std::uint64_t seed, std::int64_t maxEntry = 99) {
  return testing::RandomQapInstance(n, seed, maxEntry, true, true, false);
}

// Starts a run of seconds and waits until the dialog shows progress from it.
void StartAndWaitForProgress(TImproveDialog& dialog, double seconds) {
  dialog.SecondsBox->setValue(seconds);
  QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
  QVERIFY(dialog.IsRunning());
  QVERIFY(!dialog.StartButton->isEnabled());
  QVERIFY(!dialog.ApplyButton->isEnabled());
  QVERIFY(
      QTest::qWaitFor([&] { return dialog.Iterations->text() != QStringLiteral("0"); }, kWaitMs));
}

// A length as the dialog shows it: grouped as its counts are.
QString Grouped(double length) { return GroupedObjectiveLengthText(std::llround(2 * length)); }

void WaitForEnd(TImproveDialog& dialog) {
  QVERIFY(QTest::qWaitFor([&] { return !dialog.IsRunning(); }, kWaitMs));
}

}  // namespace

class ImproveDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // In the Russian form the time limit reads 2,5; typed with a full stop it is the same.
  void TheTimeLimitTakesEitherDecimalMark() {
    TWindow w;
    w.Show(RandomInstance(6, 1));
    w.Improve([&](TImproveDialog& dialog) {
      dialog.SecondsBox->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
      for (const char* typed : {"2.5", "2,5"}) {
        dialog.SecondsBox->selectAll();
        QTest::keyClicks(dialog.SecondsBox, typed);
        dialog.SecondsBox->interpretText();
        QCOMPARE(dialog.SecondsBox->value(), 2.5);
      }
      QTest::mouseClick(dialog.CloseButton, Qt::LeftButton);
    });
  }

  void OpensOverTheGridsWithTheProposedTimeLimit() {
    TWindow w;
    w.Show(RandomInstance(6, 1));
    double proposed = 0;
    TQapInstance seen;
    w.Improve([&](TImproveDialog& dialog) {
      proposed = dialog.Seconds();
      seen = dialog.Instance();
      QCOMPARE(dialog.SecondsBox->minimum(), 0.1);
      QCOMPARE(dialog.SecondsBox->maximum(), 3600.0);
      QVERIFY(dialog.StartButton->isEnabled());
      QVERIFY(!dialog.StopButton->isEnabled());
      QVERIFY(!dialog.ApplyButton->isEnabled());
      dialog.SecondsBox->setValue(0.2);
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      WaitForEnd(dialog);
      QTest::mouseClick(dialog.CloseButton, Qt::LeftButton);
    });
    QCOMPARE(w.Dialogs.Log, QStringList{"Improve: Улучшение размещения"});
    QCOMPARE(proposed, 5.0);
    // The grids' text as «Об&работать» reads it.
    const TQapInstance shown = RandomInstance(6, 1);
    QCOMPARE(seen.Connections, shown.Connections);
    QCOMPARE(seen.Distances, shown.Distances);
    // The next dialog proposes the limit last used.
    w.Improve([&](TImproveDialog& dialog) {
      proposed = dialog.Seconds();
      dialog.reject();
    });
    QCOMPARE(proposed, 0.2);
  }

  void StopEndsTheRunKeepingTheBestSoFar() {
    TWindow w;
    w.Show(RandomInstance(50, 2, 9999));
    const TShown before = Shown(w.Form);
    w.Improve([&](TImproveDialog& dialog) {
      const double startLength = QapLength(dialog.Instance(), testing::IdentityPlacement(50));
      StartAndWaitForProgress(dialog, 3600);
      QVERIFY(dialog.StopButton->isEnabled());
      QTest::mouseClick(dialog.StopButton, Qt::LeftButton);
      WaitForEnd(dialog);
      QCOMPARE(dialog.Status->text(), QStringLiteral("Остановлено"));
      QVERIFY(dialog.Result().has_value());
      QVERIFY(dialog.Result()->Cancelled);
      QVERIFY(dialog.Result()->Length() <= startLength);
      QCOMPARE(dialog.Result()->Length(), QapLength(dialog.Instance(), dialog.Result()->Placement));
      QCOMPARE(dialog.BestLength->text(), Grouped(dialog.Result()->Length()));
      QVERIFY(dialog.ApplyButton->isEnabled());
      QVERIFY(dialog.StartButton->isEnabled());
      QVERIFY(dialog.Progress->value() < dialog.Progress->maximum());
      dialog.reject();
    });
    QCOMPARE(Shown(w.Form), before);
  }

  // «Применить» does what «Об&работать» does with the search's placement: the grids show the
  // reordered matrices, the pairs speak of the elements and positions as typed, «L нач» is the
  // length before and «L кон» the true length of the pairs; a second «Улучшить» starts from
  // there.
  void ApplyShowsThePlacementAndASecondRunStartsThere() {
    TWindow w;
    const TQapInstance instance = RandomInstance(15, 3);
    w.Show(instance);
    w.Form.DataCalculate->trigger();  // the grids as they were: after the ordering rule
    const TShown before = Shown(w.Form);
    double found = 0;
    w.Improve([&](TImproveDialog& dialog) {
      dialog.SecondsBox->setValue(0.3);
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      WaitForEnd(dialog);
      QVERIFY(dialog.Result().has_value());
      found = dialog.Result()->Length();
      QTest::mouseClick(dialog.ApplyButton, Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
    });
    const int n = instance.Size;
    const TShown after = Shown(w.Form);
    std::vector<int> elements, positions;
    for (int k = 1; k <= n; ++k) {
      elements.push_back(w.Form.SGR->Cell(0, k).toInt() - 1);
      positions.push_back(w.Form.SGR->Cell(1, k).toInt() - 1);
    }
    std::vector<int> placement(static_cast<std::size_t>(n), -1);
    for (std::size_t k = 0; k < elements.size(); ++k)
      placement[static_cast<std::size_t>(elements[k])] = positions[k];
    QVERIFY(IsPlacement(instance, placement));
    QCOMPARE(after.L1, before.L2);
    QCOMPARE(after.L2, LengthText(QapLength(instance, placement)));
    QCOMPARE(after.L2, LengthText(found));
    for (std::size_t k = 0; k < elements.size(); ++k) {
      for (std::size_t l = 0; l < elements.size(); ++l) {
        const auto at = static_cast<qsizetype>(k * elements.size() + l);
        QCOMPARE(after.C[at], QString::number(instance.C(elements[k], elements[l])));
        QCOMPARE(after.D[at], QString::number(instance.D(positions[k], positions[l])));
      }
    }
    // From there: element i on position i of the grids now is the placement applied.
    w.Improve([&](TImproveDialog& dialog) {
      QCOMPARE(dialog.BestLength->text(), Grouped(found));
      dialog.reject();
    });
    QCOMPARE(Shown(w.Form), after);
  }

  // «Закрыть», Escape and the dialog's close button change nothing, before, during and after
  // a run, and a run going ends before the dialog has closed.
  void ClosingChangesNothing_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("duringRun");
    const char* ways[] = {"Закрыть", "Escape", "close button"};
    for (int way = 0; way < 3; ++way) {
      QTest::newRow(qPrintable(QStringLiteral("%1 after a run").arg(ways[way]))) << way << false;
      QTest::newRow(qPrintable(QStringLiteral("%1 during a run").arg(ways[way]))) << way << true;
    }
  }

  void ClosingChangesNothing() {
    QFETCH(int, way);
    QFETCH(bool, duringRun);
    TWindow w;
    w.Show(RandomInstance(40, 4));
    const TShown before = Shown(w.Form);
    w.Improve([&](TImproveDialog& dialog) {
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      if (duringRun) {
        StartAndWaitForProgress(dialog, 3600);
      } else {
        dialog.SecondsBox->setValue(0.1);
        QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
        WaitForEnd(dialog);
      }
      switch (way) {
        case 0:
          QTest::mouseClick(dialog.CloseButton, Qt::LeftButton);
          break;
        case 1:
          QTest::keyClick(&dialog, Qt::Key_Escape);
          break;
        default:
          dialog.close();
          break;
      }
      QVERIFY(!dialog.IsRunning());
      QVERIFY(!dialog.isVisible());
      QVERIFY(!dialog.Applied().has_value());
    });
    QCoreApplication::processEvents();
    QCOMPARE(Shown(w.Form), before);
  }

  // The main window closed (or «В&ыход») during a run: the run ends, its thread is gone and
  // nothing more arrives.
  void MainWindowClosedDuringARun_data() {
    QTest::addColumn<bool>("byExit");
    QTest::newRow("close") << false;
    QTest::newRow("exit") << true;
  }

  void MainWindowClosedDuringARun() {
    QFETCH(bool, byExit);
    TWindow w;
    w.Show(RandomInstance(50, 5, 9999));
    const TShown before = Shown(w.Form);
    bool ended = false;
    w.Improve([&](TImproveDialog& dialog) {
      StartAndWaitForProgress(dialog, 3600);
      if (byExit) {
        w.Form.FileExit->trigger();
      } else {
        w.Form.close();
      }
      ended = !dialog.IsRunning() && !dialog.isVisible();
    });
    QVERIFY(ended);
    QVERIFY(!w.Form.isVisible());
    QTest::qWait(100);  // anything still queued would arrive now
    QCOMPARE(Shown(w.Form), before);
  }

  // The frame's close button on the main window during a run, with the dialog run as the
  // program runs it: the run ends and the window closes. Until then the window takes no input:
  // typing in a grid and a click on the menu change nothing while the dialog is open.
  void FrameCloseButtonDuringARunEndsItAndCloses() {
    TProgramDialogs dialogs;
    TFormTolvane form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const TQapInstance instance = RandomInstance(50, 16, 9999);
    form.Tools().SetCount(50);
    for (int i = 0; i < 50; ++i) {
      for (int j = 0; j < 50; ++j) {
        form.SGC->SetCell(j + 1, i + 1, QString::number(instance.C(i, j)));
        form.SGD->SetCell(j + 1, i + 1, QString::number(instance.D(i, j)));
      }
    }
    const TShown before = Shown(form);
    bool closed = false, ended = false;
    dialogs.Script = [&](TImproveDialog& dialog) {
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      StartAndWaitForProgress(dialog, 3600);
      const QModelIndex cell = form.SGC->model()->index(0, 0);
      form.SGC->setCurrentIndex(cell);
      QTest::keyClicks(form.SGC, QStringLiteral("77"));
      QTest::keyClick(form.SGC, Qt::Key_Delete);
      QCOMPARE(Shown(form), before);
      const QRect fileMenu = form.menuBar()->actionGeometry(form.NFile->menuAction());
      QTest::mouseClick(form.menuBar(), Qt::LeftButton, {}, fileMenu.center());
      QVERIFY(!form.NFile->isVisible());
      QVERIFY(dialog.IsRunning());
      closed = CloseFromTheFrame(form);
      ended = !dialog.IsRunning() && !dialog.isVisible();
    };
    form.DataImprove->trigger();
    QVERIFY(closed);
    QVERIFY(ended);
    QVERIFY(!form.isVisible());
    QTest::qWait(100);  // anything still queued would arrive now
    QCOMPARE(Shown(form), before);
  }

  // A problem whose optimum equals the lower bound (one connection: the bound pairs it with
  // the shortest distance): the run ends as soon as it gets there, long before its limit.
  // Twelve elements, more than a search proves instead.
  void OptimumEndsTheRunAtOnce() {
    TQapInstance instance = RandomInstance(12, 6, 50);
    std::fill(instance.Connections.begin(), instance.Connections.end(), 0);
    instance.Connections[instance.Index(0, 11)] = 3;
    instance.Connections[instance.Index(11, 0)] = 3;
    // L is 3 times the distance between the positions of elements 1 and 12.
    std::int64_t shortest = std::numeric_limits<std::int64_t>::max();
    for (int k = 0; k < 12; ++k) {
      for (int l = 0; l < 12; ++l) {
        if (k != l) shortest = std::min(shortest, instance.D(k, l));
      }
    }
    const double optimum = 3 * static_cast<double>(shortest);
    QVERIFY(QapLength(instance, testing::IdentityPlacement(12)) > optimum);
    TWindow w;
    w.Show(instance);
    w.Improve([&](TImproveDialog& dialog) {
      dialog.SecondsBox->setValue(3600);
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      WaitForEnd(dialog);
      QCOMPARE(dialog.Status->text(), TImproveDialog::Optimum);
      QCOMPARE(dialog.Progress->value(), dialog.Progress->maximum());
      QVERIFY(!dialog.Result()->Cancelled);
      QCOMPARE(dialog.Result()->Length(), optimum);
      QCOMPARE(dialog.Result()->LowerBound(), optimum);
      QCOMPARE(dialog.LowerBound->text(), Grouped(optimum));
      QCOMPARE(dialog.BoundSource->text(), TImproveDialog::BoundMethodText("glb"));
      QCOMPARE(dialog.Gap->text(), QStringLiteral("0.00"));
      QVERIFY(dialog.Result()->Seconds < 3600);
      QTest::mouseClick(dialog.ApplyButton, Qt::LeftButton);
    });
    QCOMPARE(w.Form.EditL2->text(), LengthText(optimum));
  }

  // The bound shown is the best known in the dialog: a proof that ends (or reports) below the
  // bound a search reached before it shows the search's, names its source, and the gap is
  // measured from it.
  void ABoundOnceKnownNeverGoesBack() {
    const TQapInstance instance = RandomInstance(12, 31);
    TScriptedDialogs dialogs;
    TImproveDialog dialog(instance, 1, dialogs);
    const std::int64_t best = QapObjective(instance, testing::IdentityPlacement(12)) - 20;
    // A method that reports bound, then ends with finalBound named by method.
    const auto fixedRun = [&](std::int64_t bound, std::int64_t finalBound,
                              const std::string& method) {
      return [=](const TQapInstance&, const std::vector<int>& start, std::uint64_t,
                 const TFixedPairs&, const TWarmDnn&) -> TMethod {
        return [=](TRunControl& run) -> TMethodOutcome {
          TRunProgress progress;
          progress.Stage = TRunStage::Proof;
          progress.BestObjective = best;
          progress.BoundObjective = bound;
          run.Report(progress, true);
          TRunResult result;
          result.Placement = start;
          result.Objective = best;
          result.BoundObjective = finalBound;
          result.BoundMethod = method;
          result.Nodes = 7;
          return result;
        };
      };
    };
    dialog.SetMethodFactory(fixedRun(best - 300, best - 200, "dnn"));
    dialog.SetProofFactory(fixedRun(best - 350, best - 250, "proof"));
    dialog.show();
    QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
    WaitForEnd(dialog);
    QCOMPARE(dialog.LowerBound->text(), GroupedObjectiveLengthText(best - 200));
    dialog.ModeBox->setCurrentIndex(1);
    QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
    WaitForEnd(dialog);
    QCOMPARE(dialog.LowerBound->text(), GroupedObjectiveLengthText(best - 200));
    QCOMPARE(*dialog.Result()->BoundObjective, best - 200);
    QCOMPARE(dialog.BoundSource->text(), TImproveDialog::BoundMethodText("dnn"));
    QCOMPARE(dialog.Gap->text(), tolvane::GapText(best, best - 200));
    QCOMPARE(dialog.Chart->Bound(), 0.5 * static_cast<double>(best - 200));
  }

  // Each «Пуск» hands the method the relaxation's state the latest run that had one ended in:
  // none at first, then the previous search's, kept across a proof (which leaves none).
  void ASecondRunGoesOnFromTheRelaxationsState() {
    const TQapInstance instance = RandomInstance(12, 32);
    TScriptedDialogs dialogs;
    TImproveDialog dialog(instance, 1, dialogs);
    std::vector<const TDnnState*> given;
    const auto method = [&](bool leavesState) {
      return [&given, leavesState](const TQapInstance& problem, const std::vector<int>& start,
                                   std::uint64_t, const TFixedPairs&,
                                   const TWarmDnn& warm) -> TMethod {
        given.push_back(warm.get());
        return [problem, start, leavesState](TRunControl&) -> TMethodOutcome {
          TRunResult result;
          result.Placement = start;
          result.Objective = QapObjective(problem, start);
          if (leavesState) result.DnnState = std::make_shared<const TDnnState>();
          return result;
        };
      };
    };
    dialog.SetMethodFactory(method(true));
    dialog.SetProofFactory(method(false));
    dialog.show();
    for (const int mode : {0, 0, 1, 0}) {
      dialog.ModeBox->setCurrentIndex(mode);
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      WaitForEnd(dialog);
    }
    QCOMPARE(given.size(), std::size_t{4});
    QVERIFY(given[0] == nullptr);
    QVERIFY(given[1] != nullptr);
    QVERIFY(given[2] != nullptr && given[2] != given[1]);
    QCOMPARE(given[3], given[2]);
  }

  // «Поиск» where the pins leave few free elements (6 elements, 2 pinned: 24 placements) is a
  // proof: it ends with the optimum proven, however long its limit, and says so.
  void FewFreeElementsAreProvenAtOnce() {
    const TQapInstance instance = testing::RandomQapInstance(6, 21, 9, false, false, true);
    const TFixedPairs pins{{0, 2}, {3, 0}};
    const double optimum =
        0.5 * static_cast<double>(testing::BruteForceObjective(instance, {2, -1, -1, 0, -1, -1}));
    TScriptedDialogs dialogs;
    TImproveDialog dialog(instance, 3600, dialogs);
    dialog.SetFixedPairs(pins);
    dialog.show();
    QCOMPARE(dialog.ModeBox->currentText(), QStringLiteral("Поиск"));
    QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
    WaitForEnd(dialog);
    QCOMPARE(dialog.Status->text(), TImproveDialog::Proven);
    QVERIFY(dialog.Result()->Proven);
    QVERIFY(!dialog.Result()->Cancelled);
    QCOMPARE(dialog.Result()->Length(), optimum);
    QCOMPARE(dialog.Result()->LowerBound(), optimum);
    QVERIFY(KeepsFixedPairs(dialog.Result()->Placement, pins));
    QCOMPARE(dialog.BoundSource->text(), TImproveDialog::BoundMethodText("proof"));
    QCOMPARE(dialog.Gap->text(), QStringLiteral("0.00"));
    QCOMPARE(dialog.Progress->value(), dialog.Progress->maximum());
  }

  // «Доказать оптимум» on small problems: the proof ends with «Оптимум доказан» at the brute
  // force's L, and «Применить» puts its placement into the window as for the search.
  void AProofEndsAtTheOptimumAndApplies_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<std::uint64_t>("seed");
    QTest::newRow("6 elements") << 6 << std::uint64_t{11};
    QTest::newRow("7 elements") << 7 << std::uint64_t{12};
    QTest::newRow("8 elements") << 8 << std::uint64_t{13};
  }

  void AProofEndsAtTheOptimumAndApplies() {
    QFETCH(int, n);
    QFETCH(std::uint64_t, seed);
    const TQapInstance instance = RandomInstance(n, seed);
    const double optimum = testing::BruteForceLength(instance);
    TWindow w;
    w.Show(instance);
    TQapInstance was;
    w.Improve([&](TImproveDialog& dialog) {
      was = dialog.Instance();
      QVERIFY(dialog.ModeBox->isEnabled());
      QCOMPARE(dialog.ModeBox->currentText(), QStringLiteral("Поиск"));
      dialog.ModeBox->setCurrentIndex(1);
      QCOMPARE(dialog.ModeBox->currentText(), QStringLiteral("Доказать оптимум"));
      dialog.SecondsBox->setValue(3600);
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      QVERIFY(!dialog.ModeBox->isEnabled());
      WaitForEnd(dialog);
      QCOMPARE(dialog.Status->text(), TImproveDialog::Proven);
      QVERIFY(dialog.Result()->Proven);
      QCOMPARE(dialog.Result()->Length(), optimum);
      QCOMPARE(dialog.Result()->LowerBound(), optimum);
      // The chart's bound line and the bar end where the proof did, not at its last report.
      QCOMPARE(dialog.Chart->Bound(), optimum);
      QCOMPARE(dialog.Progress->value(), dialog.Progress->maximum());
      QCOMPARE(dialog.BestLength->text(), Grouped(optimum));
      QCOMPARE(dialog.LowerBound->text(), Grouped(optimum));
      QCOMPARE(dialog.BoundSource->text(), TImproveDialog::BoundMethodText("proof"));
      QCOMPARE(dialog.Gap->text(), QStringLiteral("0.00"));
      QCOMPARE(dialog.Nodes->text(),
               QLocale().toString(static_cast<qulonglong>(dialog.Result()->Nodes)));
      QVERIFY(dialog.ModeBox->isEnabled());
      QTest::mouseClick(dialog.ApplyButton, Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
    });
    std::vector<int> placement(static_cast<std::size_t>(n), -1);
    for (int k = 1; k <= n; ++k)
      placement[static_cast<std::size_t>(w.Form.SGR->Cell(0, k).toInt() - 1)] =
          w.Form.SGR->Cell(1, k).toInt() - 1;
    QVERIFY(IsPlacement(was, placement));
    QCOMPARE(w.Form.EditL2->text(), LengthText(optimum));
    QCOMPARE(QapLength(was, placement), optimum);
    // The grids now show the placement: element i on position i is the optimum.
    w.Improve([&](TImproveDialog& dialog) {
      QCOMPARE(dialog.BestLength->text(), Grouped(optimum));
      dialog.reject();
    });
  }

  // A proof stopped (by «Стоп» or by its time) keeps the best placement and the bound it
  // reached, never claiming the optimum; beyond MaxProofSize elements only the search is offered.
  void AStoppedProofClaimsNoOptimum() {
    TWindow w;
    w.Show(RandomInstance(26, 14, 9999));
    w.Improve([&](TImproveDialog& dialog) {
      const double startLength = QapLength(dialog.Instance(), testing::IdentityPlacement(26));
      dialog.ModeBox->setCurrentIndex(1);
      dialog.SecondsBox->setValue(3600);
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      QVERIFY(
          QTest::qWaitFor([&] { return dialog.Nodes->text() != QStringLiteral("0"); }, kWaitMs));
      QTest::mouseClick(dialog.StopButton, Qt::LeftButton);
      WaitForEnd(dialog);
      QCOMPARE(dialog.Status->text(), QStringLiteral("Остановлено"));
      QVERIFY(dialog.Progress->value() < dialog.Progress->maximum());
      QVERIFY(!dialog.Result()->Proven);
      QVERIFY(dialog.Result()->Cancelled);
      QVERIFY(dialog.Result()->Length() <= startLength);
      QCOMPARE(dialog.Result()->Length(), QapLength(dialog.Instance(), dialog.Result()->Placement));
      QVERIFY(dialog.Result()->LowerBound() < dialog.Result()->Length());
      QCOMPARE(dialog.LowerBound->text(), Grouped(dialog.Result()->LowerBound()));
      QCOMPARE(dialog.Gap->text(),
               tolvane::GapText(dialog.Result()->Objective, dialog.Result()->BoundObjective));
      QVERIFY(dialog.Gap->text() != QStringLiteral("0.00"));
      QVERIFY(dialog.ApplyButton->isEnabled());
      // Out of time: the same, said so.
      dialog.SecondsBox->setValue(0.3);
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      WaitForEnd(dialog);
      QCOMPARE(dialog.Status->text(), QStringLiteral("Время вышло"));
      QVERIFY(!dialog.Result()->Proven);
      QCOMPARE(dialog.Progress->value(), dialog.Progress->maximum());
      QCOMPARE(dialog.Chart->Bound(), dialog.Result()->LowerBound());
      // Up to the limit nothing says there is one.
      QVERIFY(dialog.ModeBox->toolTip().isEmpty());
      QVERIFY(!dialog.ProofLimit->isVisibleTo(&dialog));
      dialog.reject();
    });
    w.Show(RandomInstance(31, 15));
    w.Improve([&](TImproveDialog& dialog) {
      QVERIFY(!dialog.ModeBox->isEnabled());
      dialog.ModeBox->setCurrentIndex(1);
      QVERIFY(!dialog.Proving());
      // Greyed, with the reason in its tool tip and on a line of its own.
      QCOMPARE(dialog.ModeBox->toolTip(), TImproveDialog::ProofLimitText());
      QVERIFY(dialog.ProofLimit->isVisibleTo(&dialog));
      QCOMPARE(dialog.ProofLimit->text(), TImproveDialog::ProofLimitText());
      QVERIFY(dialog.ProofLimit->text().contains(QStringLiteral("не больше 30")));
      dialog.reject();
    });
  }

  // «Лучшая L», «Нижняя граница» and the chart's axis are grouped as «Итерации» is, in the
  // user's locale.
  void LengthsAreGroupedAsTheCounts() {
    struct TRussian {
      QLocale Saved;
      TRussian() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
      ~TRussian() { QLocale::setDefault(Saved); }
    } russian;
    const QChar group(0x00A0);
    TWindow w;
    w.Show(RandomInstance(50, 9, 9999));
    w.Improve([&](TImproveDialog& dialog) {
      const std::int64_t start = QapObjective(dialog.Instance(), testing::IdentityPlacement(50));
      QCOMPARE(dialog.BestLength->text(), GroupedObjectiveLengthText(start));
      QVERIFY(dialog.BestLength->text().contains(group));
      dialog.SecondsBox->setValue(0.3);
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      WaitForEnd(dialog);
      QCOMPARE(dialog.BestLength->text(), GroupedObjectiveLengthText(dialog.Result()->Objective));
      QCOMPARE(dialog.LowerBound->text(),
               GroupedObjectiveLengthText(*dialog.Result()->BoundObjective));
      QVERIFY(dialog.Iterations->text().contains(group));
      QVERIFY(dialog.BestLength->text().contains(group));
      // The chart's axis too: from the start's length down to the bound.
      const QStringList labels = dialog.Chart->LengthLabels();
      QCOMPARE(labels.size(), 2);
      QCOMPARE(labels[0], GroupedObjectiveLengthText(start));
      QCOMPARE(labels[1], GroupedObjectiveLengthText(*dialog.Result()->BoundObjective));
      QVERIFY(labels[1].contains(group));
      dialog.reject();
    });
  }

  // What each figure says while a run goes and after: «Граница по:» is never blank once a run
  // began, «Узлы» counts only for a proof («—» for a plain search), «Осталось» only while a
  // proof has an estimate, and «Разрыв, %» says in its tool tip what it measures.
  void EveryFigureSaysWhatItIs() {
    TWindow w;
    w.Show(RandomInstance(26, 17, 9999));
    w.Improve([&](TImproveDialog& dialog) {
      const QString none = QStringLiteral("—");
      const QWidget* gapLabel = dialog.findChild<QFormLayout*>()->labelForField(dialog.Gap);
      QVERIFY(gapLabel != nullptr);
      for (const QWidget* gap : {static_cast<const QWidget*>(dialog.Gap), gapLabel}) {
        QCOMPARE(gap->toolTip(), TImproveDialog::GapToolTip());
      }
      QVERIFY(TImproveDialog::GapToolTip().contains(QStringLiteral("оптимал")));
      QCOMPARE(dialog.Nodes->text(), none);
      StartAndWaitForProgress(dialog, 3600);
      QCOMPARE(dialog.BoundSource->text(), TImproveDialog::RefiningText());
      QCOMPARE(dialog.Nodes->text(), none);
      QTest::mouseClick(dialog.StopButton, Qt::LeftButton);
      WaitForEnd(dialog);
      QCOMPARE(dialog.Nodes->text(), none);
      const QString source = dialog.BoundSource->text();
      QVERIFY(!source.isEmpty() && source != TImproveDialog::RefiningText());
      // The next run starts from that bound and names its source until it rises.
      StartAndWaitForProgress(dialog, 3600);
      QVERIFY(!dialog.BoundSource->text().isEmpty());
      QVERIFY(dialog.BoundSource->text() == source ||
              dialog.BoundSource->text() == TImproveDialog::RefiningText());
      QTest::mouseClick(dialog.StopButton, Qt::LeftButton);
      WaitForEnd(dialog);
      // A proof counts its nodes from the start.
      dialog.ModeBox->setCurrentIndex(1);
      dialog.SecondsBox->setValue(3600);
      QCOMPARE(dialog.Remaining->text(), none);  // a search has no time left to tell
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      QVERIFY(dialog.IsRunning());
      QVERIFY(dialog.Nodes->text() != none);
      QVERIFY(!dialog.BoundSource->text().isEmpty());
      // The proof's estimate of its time left, once its probes have one.
      QVERIFY(QTest::qWaitFor([&] { return dialog.Remaining->text() != none; }, kWaitMs));
      QVERIFY(dialog.Remaining->text().startsWith(QStringLiteral("≈ ")));
      QTest::mouseClick(dialog.StopButton, Qt::LeftButton);
      WaitForEnd(dialog);
      QVERIFY(dialog.Nodes->text() != none);
      QCOMPARE(dialog.Remaining->text(), none);
      dialog.reject();
    });
  }

  // While a run goes the event loop keeps turning: a timer fires and the dialog redraws its
  // figures and chart from the run's reports.
  void TheEventLoopKeepsRunningDuringARun() {
    TWindow w;
    w.Show(RandomInstance(50, 7, 9999));
    w.Improve([&](TImproveDialog& dialog) {
      int fired = 0;
      QTimer timer;
      QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
      timer.start(10);
      dialog.SecondsBox->setValue(1);
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      WaitForEnd(dialog);
      timer.stop();
      QVERIFY2(fired >= 5, qPrintable(QStringLiteral("the timer fired %1 times").arg(fired)));
      QVERIFY(dialog.Refreshes() >= 3);
      QVERIFY(dialog.Chart->Points().size() >= 2);
      QCOMPARE(dialog.Status->text(), QStringLiteral("Время вышло"));
      QCOMPARE(dialog.Progress->value(), dialog.Progress->maximum());
      dialog.reject();
    });
  }

  // A method that fails: a clear box, the dialog stays usable, nothing to apply.
  void AFailingSearchReachesTheUserAsABox() {
    TWindow w;
    w.Show(RandomInstance(5, 8));
    const TShown before = Shown(w.Form);
    w.Improve([&](TImproveDialog& dialog) {
      dialog.SetMethodFactory([](const TQapInstance&, const std::vector<int>&, std::uint64_t,
                                 const TFixedPairs&, const TWarmDnn&) -> TMethod {
        return [](TRunControl&) -> TMethodOutcome { throw std::runtime_error("out of memory"); };
      });
      QTest::mouseClick(dialog.StartButton, Qt::LeftButton);
      WaitForEnd(dialog);
      QVERIFY(!dialog.ApplyButton->isEnabled());
      QVERIFY(dialog.StartButton->isEnabled());
      QCOMPARE(dialog.Status->text(), QStringLiteral("Ошибка"));
      dialog.reject();
    });
    QCOMPARE(w.Dialogs.Log,
             QStringList({"Improve: Улучшение размещения",
                          "Error: Улучшение размещения не удалось: out of memory."}));
    QCOMPARE(Shown(w.Form), before);
  }

  // The worker on its own: progress and the result arrive on the UI thread; a run that was
  // stopped reports nothing more, and only one run goes at a time.
  void RunnerDeliversOnTheUiThreadAndDropsAStoppedRun() {
    TMethodRunner runner;
    int progressed = 0, finished = 0;
    bool onUiThread = true;
    QObject::connect(&runner, &TMethodRunner::Progressed, [&](const TRunProgress&) {
      ++progressed;
      onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    });
    QObject::connect(&runner, &TMethodRunner::Finished, [&](const TRunResult& result) {
      ++finished;
      onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
      QCOMPARE(result.Length(), 7.0);
    });
    // Reports until cancelled, then hands back a result.
    const TMethod method = [](TRunControl& run) -> TMethodOutcome {
      TRunProgress progress;
      progress.BoundObjective = 2;
      while (!run.StopRequested()) {
        run.Report(progress);
        ++progress.Iterations;
        QThread::msleep(1);
      }
      TRunResult result;
      result.Objective = 14;
      result.Cancelled = true;
      return result;
    };
    runner.Start(method);
    QVERIFY(runner.IsRunning());
    QVERIFY_THROWS_EXCEPTION(std::logic_error, runner.Start(method));
    QVERIFY(QTest::qWaitFor([&] { return progressed >= 2; }, kWaitMs));
    runner.Cancel();
    QVERIFY(QTest::qWaitFor([&] { return finished == 1; }, kWaitMs));
    QVERIFY(!runner.IsRunning());
    QVERIFY(onUiThread);

    runner.Start(method);
    QVERIFY(QTest::qWaitFor([&] { return progressed >= 4; }, kWaitMs));
    runner.Stop();
    QVERIFY(!runner.IsRunning());
    const int before = progressed;
    QTest::qWait(50);
    QCOMPARE(progressed, before);
    QCOMPARE(finished, 1);
  }

  void RemainingText_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << 42.0 << "≈ 42 с";
    QTest::newRow("minutes") << 90.0 << "≈ 1.5 мин";
    QTest::newRow("an hour") << 3600.0 << "≈ 1.0 ч";
    QTest::newRow("a week") << 7 * 86400.0 << "≈ 7.0 сут";
    QTest::newRow("years") << 3.2e8 << "≈ 10 лет";
  }

  // In the largest unit the time fills: an hour and a week read apart.
  void RemainingText() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(TImproveDialog::RemainingText(seconds), text);
  }

  void GapText_data() {
    QTest::addColumn<qint64>("best");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("gap");
    QTest::newRow("above") << qint64{220} << qint64{200} << true << "10.00";
    QTest::newRow("at the bound") << qint64{200} << qint64{200} << true << "0.00";
    QTest::newRow("zero bound, zero length") << qint64{0} << qint64{0} << true << "0.00";
    QTest::newRow("zero bound") << qint64{10} << qint64{0} << true << "—";
    QTest::newRow("no bound yet") << qint64{10} << qint64{0} << false << "—";
  }

  void GapText() {
    QFETCH(qint64, best);
    QFETCH(qint64, bound);
    QFETCH(bool, known);
    QFETCH(QString, gap);
    QCOMPARE(tolvane::GapText(best, known ? std::optional<std::int64_t>(bound) : std::nullopt),
             gap);
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::ImproveDialogTest)
#include "improve_dialog_test.moc"
