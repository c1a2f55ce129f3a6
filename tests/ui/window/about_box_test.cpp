// «Справка» → «О программе»: where the menu sits, what the box says, and the Qt box itself.
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "common/qt_dialogs.h"
#include "scripted_dialogs.h"
#include "window/about_box.h"
#include "window/main_window.h"

namespace tolvane {

class AboutBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // The help menu comes after «&Данные», last, and leaves the written menus as they are;
  // «О программе» keeps its place first in it, the guide comes after it.
  void HelpMenuIsLastAndShowsTheBox() {
    test::TScriptedDialogs dialogs;
    TFormTolvane form(dialogs);
    const QList<QAction*> top = form.menuBar()->actions();
    QVERIFY(top.size() >= 3);
    QCOMPARE(top.at(top.size() - 2)->text(), QStringLiteral("&Данные"));
    QCOMPARE(top.back()->text(), QStringLiteral("&Справка"));
    const QList<QAction*> help = top.back()->menu()->actions();
    QCOMPARE(help.size(), 2);
    QCOMPARE(help.at(0)->text(), QStringLiteral("&О программе"));
    QCOMPARE(help.at(1)->text(), QStringLiteral("&Руководство"));

    form.HelpAbout->trigger();
    QCOMPARE(dialogs.Log, QStringList({"About: " + AboutText()}));
  }

  // Name, the build's version (the CMake project's, handed to this test on its own), what the
  // program does and the licence.
  void TextNamesVersionPurposeAndLicence() {
    const QString version = ProgramVersion();
    QCOMPARE(version, QStringLiteral(TOLVANE_EXPECTED_VERSION));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch());
    const QStringList paragraphs = AboutText().split(QStringLiteral("\n\n"));
    QCOMPARE(paragraphs.size(), 3);
    QCOMPARE(paragraphs[0], "TOLVANE " + version);
    QVERIFY(paragraphs[1].contains(QStringLiteral("Размещение элементов")));
    QCOMPARE(paragraphs[2], QStringLiteral("Лицензия MIT."));
  }

  // The Qt box: its title, the text as given, the program's icon, one "OK" that Escape and
  // Enter both press.
  void QtBox_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
  }

  void QtBox() {
    QFETCH(int, key);
    QPixmap icon(48, 48);
    icon.fill(Qt::darkCyan);
    QApplication::setWindowIcon(QIcon(icon));
    QString title, text;
    QStringList buttons;
    bool hasIcon = false;
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, [&, timer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      timer->stop();
      title = box->windowTitle();
      text = box->text();
      hasIcon = !box->iconPixmap().isNull();
      for (QAbstractButton* button : box->buttons()) buttons << button->text();
      QTest::keyClick(box, Qt::Key(key));
    });
    timer->start(5);
    TQtDialogs dialogs;
    dialogs.About(QStringLiteral("TOLVANE 9.9.9\n\nЛицензия MIT."));
    delete timer;
    QCOMPARE(title, QStringLiteral("О программе"));
    QCOMPARE(text, QStringLiteral("TOLVANE 9.9.9\n\nЛицензия MIT."));
    QVERIFY(hasIcon);
    QCOMPARE(buttons, QStringList({"OK"}));
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::AboutBoxTest)
#include "about_box_test.moc"
