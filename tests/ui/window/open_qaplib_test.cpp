// «&Открыть» with QAPLIB text: loaded as a data file is (the count question, then the grids);
// broken text and text outside the window's ranges are refused with a box that names the file
// and the fault, and change nothing.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "scripted_dialogs.h"
#include "window/main_window.h"

namespace tolvane {

using test::TFileAnswer;
using test::TScriptedDialogs;

namespace {

const QString kCountDiffers = QStringLiteral(
    "Confirm: Количество элементов из файла отличается от текущего числа элементов. Загрузить "
    "данные из файла?");

// Row i of a grid's entries 1 .. n as "a b c".
QString GridRow(const TStringGrid& grid, int n, int i) {
  QStringList cells;
  for (int j = 1; j <= n; ++j) cells << grid.Cell(j, i);
  return cells.join(QLatin1Char(' '));
}

// QAPLIB text for n elements: C[i][j] = 10 i + j, D[i][j] = 100 + 10 i + j (from 1).
QByteArray Text(int n) {
  QByteArray text = QByteArray::number(n) + "\n";
  for (int base : {0, 100}) {
    text += "\n";
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) text += QByteArray::number(base + 10 * i + j) + " ";
      text += "\n";
    }
  }
  return text;
}

struct TWindow {
  TScriptedDialogs Dialogs;
  TFormTolvane Form{Dialogs};
  TWindow() { Form.show(); }
};

}  // namespace

class OpenQaplibTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir_->isValid());
  }

  void TextLoadsAfterTheCountQuestion() {
    TWindow w;
    w.Dialogs.Script(TFileAnswer{Write("nug.dat", Text(6))});
    w.Dialogs.Script(true);
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Open: ", kCountDiffers}));
    QCOMPARE(int(w.Form.Problem().GridSize), 7);
    QCOMPARE(w.Form.SGC->ColCount(), 7);
    QCOMPARE(GridRow(*w.Form.SGC, 6, 6), QStringLiteral("61 62 63 64 65 66"));
    QCOMPARE(GridRow(*w.Form.SGD, 6, 1), QStringLiteral("111 112 113 114 115 116"));
    QCOMPARE(int(w.Form.Problem().MatrixD[2].Values[3]), 123);
  }

  void TextWithTheSameCountAsksNothing() {
    TWindow w;
    w.Dialogs.Script(TFileAnswer{Write("four.txt", Text(4))});
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList({"Open: "}));
    QCOMPARE(GridRow(*w.Form.SGC, 4, 2), QStringLiteral("21 22 23 24"));
  }

  // Each refusal is one box naming the file and the first fault; grids and problem stay.
  void RefusedText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault");
    QTest::newRow("not an integer")
        << QByteArray("4 1 2 x")
        << "matrix A (connections), row 1, column 3: 'x' is not an integer";
    QTest::newRow("too few values")
        << QByteArray("3 1 2 3") << "wrong number of values: 4 where n = 3 needs 19";
    QTest::newRow("n = 60") << Text(60) << "the element count 60 is outside 3 .. 50";
    QTest::newRow("entry above 65535")
        << QByteArray("3 0 0 0 0 0 0 0 0 65536")
        << "matrix A (connections), row 3, column 3: 65536 is outside 0 .. 65535";
  }

  void RefusedText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    TWindow w;
    // A diagonal of 8s stays where it is when «Об&работать» reorders, and reaches the problem.
    for (int k = 1; k <= 4; ++k) w.Form.SGC->SetCell(k, k, QStringLiteral("8"));
    w.Form.DataCalculate->trigger();
    const QString path = Write("bad.dat", bytes);
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Dialogs.Log,
             QStringList({"Open: ", "Error: " + path + ": not a valid problem: " + fault + "."}));
    QCOMPARE(int(w.Form.Problem().GridSize), 5);
    QCOMPARE(w.Form.SGC->ColCount(), 5);
    QCOMPARE(GridRow(*w.Form.SGC, 4, 2), QStringLiteral("0 8 0 0"));
    QCOMPARE(int(w.Form.Problem().MatrixC[2].Values[2]), 8);
  }

 private:
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = Dir_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      qFatal("cannot write the test file %s", qPrintable(path));
    }
    return path;
  }

  std::unique_ptr<QTemporaryDir> Dir_;
};

}  // namespace tolvane

QTEST_MAIN(tolvane::OpenQaplibTest)
#include "open_qaplib_test.moc"
