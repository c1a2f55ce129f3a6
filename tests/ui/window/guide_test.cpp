// «Справка» → «Руководство»: where the program looks for the guide, that the build put it there
// with its pictures, and the boxes when it is missing or nothing opens it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "scripted_dialogs.h"
#include "window/guide.h"
#include "window/main_window.h"

namespace tolvane {

class GuideTest : public QObject {
  Q_OBJECT

 private slots:
  // share/tolvane/guide beside the program's folder, whatever the prefix.
  void PathBesideTheProgram_data() {
    QTest::addColumn<QString>("applicationDir");
    QTest::addColumn<QString>("expected");
    QTest::newRow("installed") << "/usr/bin"
                               << "/usr/share/tolvane/guide/guide-ru.html";
    QTest::newRow("other prefix, slash") << "/opt/t/bin/"
                                         << "/opt/t/share/tolvane/guide/guide-ru.html";
    QTest::newRow("build tree") << "/w/build/bin"
                                << "/w/build/share/tolvane/guide/guide-ru.html";
  }
  void PathBesideTheProgram() {
    QFETCH(QString, applicationDir);
    QFETCH(QString, expected);
    QCOMPARE(GuidePath(applicationDir), expected);
  }

  // The menu item opens the guide the build made beside this test's folder, which has the
  // guide's title and every picture it shows.
  void MenuOpensTheBuiltGuide() {
    test::TScriptedDialogs dialogs;
    TFormTolvane form(dialogs);
    dialogs.Script(true);
    form.HelpGuide->trigger();
    const QString path = GuidePath(QCoreApplication::applicationDirPath());
    QCOMPARE(dialogs.Log, QStringList({"Document: " + path}));

    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains(QStringLiteral("<title>TOLVANE: руководство пользователя окна</title>")));
    QVERIFY(html.contains(QStringLiteral("Улучшение размещения")));
    const QRegularExpression image(QStringLiteral("<img src=\"([^\"]+)\""));
    int pictures = 0;
    for (const QRegularExpressionMatch& match : image.globalMatch(html)) {
      const QString picture = QFileInfo(path).dir().filePath(match.captured(1));
      QVERIFY2(QFileInfo(picture).isFile(), qPrintable(picture));
      ++pictures;
    }
    QVERIFY(pictures >= 10);
  }

  // A guide that is not there (a removed file, a folder in its place) and one no program takes
  // each say so with the file named; nothing is asked to open a missing one.
  void FaultsNameTheFile_data() {
    QTest::addColumn<QString>("made");  // "file", "folder" or "" (nothing)
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("detail");  // with %1 for the path
    QTest::newRow("missing") << "" << QStringList({"Error: Руководство не найдено."})
                             << "%1: файла нет.";
    QTest::newRow("a folder") << "folder" << QStringList({"Error: Руководство не найдено."})
                              << "%1: файла нет.";
    QTest::newRow("no viewer")
        << "file"
        << QStringList({"Document: %1",
                        "Error: Не удалось открыть руководство: нет программы для просмотра."})
        << "%1";
  }
  void FaultsNameTheFile() {
    QFETCH(QString, made);
    QFETCH(QStringList, log);
    QFETCH(QString, detail);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("guide-ru.html"));
    if (made == QLatin1String("folder"))
      QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("guide-ru.html")));
    if (made == QLatin1String("file")) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    test::TScriptedDialogs dialogs;
    if (made == QLatin1String("file")) dialogs.Script(false);  // no program takes it
    OpenGuide(dialogs, path);
    for (QString& line : log) line = line.arg(path);
    QCOMPARE(dialogs.Log, log);
    QCOMPARE(dialogs.Details, QStringList({detail.arg(path)}));
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::GuideTest)
#include "guide_test.moc"
