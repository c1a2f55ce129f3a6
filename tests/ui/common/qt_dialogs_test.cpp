// The real boxes behind the window's dialog interface: titles, icons, buttons, default and
// escape answers, the input box; and the general error report's title and full-stop rule.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "common/number_text.h"
#include "common/qt_dialogs.h"
#include "window/application.h"

namespace tolvane {

namespace {

// Runs act on the modal box as soon as it is shown.
void WhenModalShown(const std::function<void(QWidget*)>& act) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start(5);
}

// Qt's own texts in Russian (as on a Russian system) while it lives.
class TQtInRussian {
 public:
  explicit TQtInRussian(bool on)
      : Translator_(on ? InstallQtTranslations(*QCoreApplication::instance(),
                                               QLocale(QLocale::Russian, QLocale::Russia))
                       : nullptr) {
    if (on && Translator_ == nullptr)
      qFatal("no Russian translation of Qt (qt6-translations-l10n)");
  }
  ~TQtInRussian() {
    if (Translator_ != nullptr) {
      QCoreApplication::removeTranslator(Translator_);
      delete Translator_;
    }
  }
  TQtInRussian(const TQtInRussian&) = delete;
  TQtInRussian& operator=(const TQtInRussian&) = delete;

 private:
  QTranslator* Translator_;
};

QStringList ButtonTexts(const QMessageBox* box) {
  QStringList texts;
  for (QAbstractButton* button : box->buttons()) texts << button->text();
  texts.sort();
  return texts;
}

}  // namespace

class QtDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void ApplicationTitleFromExecutableName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("upper case with extension") << "/opt/tools/TOLVANE.EXE"
                                               << "Tolvane";
    QTest::newRow("lower case, no extension") << "/usr/bin/tolvane"
                                              << "tolvane";
    QTest::newRow("up to the first dot") << "/x/Place.Tool.exe"
                                         << "Place";
    QTest::newRow("non-ASCII") << "/x/ЁЛКА.bin"
                               << "Ёлка";
  }

  void ApplicationTitleFromExecutableName() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
  }

  void FullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Read beyond end of file"
                           << "Read beyond end of file.";
    QTest::newRow("digit") << "I/O error 5"
                           << "I/O error 5.";
    QTest::newRow("Cyrillic") << "Ошибка"
                              << "Ошибка.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation") << "Ошибка записи в файл!"
                                 << "Ошибка записи в файл!";
    QTest::newRow("parenthesis") << "failed (5)"
                                 << "failed (5)";
    QTest::newRow("comma") << "odd,"
                           << "odd,";
    QTest::newRow("slash sorts after") << "a/"
                                       << "a/.";
    QTest::newRow("empty") << ""
                           << "";
  }

  void FullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(WithFullStop(message), shown);
  }

  // The boxes keep their English titles and buttons also with Qt's own texts in Russian.
  void ConfirmBox_data() {
    QTest::addColumn<int>("key");  // 0: the close button
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("russianQt");
    for (const bool russian : {false, true}) {
      const char* qt = russian ? ", Qt in Russian" : "";
      QTest::newRow(qPrintable(QStringLiteral("Enter takes the default Yes%1").arg(qt)))
          << int(Qt::Key_Return) << true << russian;
      QTest::newRow(qPrintable(QStringLiteral("Escape answers No%1").arg(qt)))
          << int(Qt::Key_Escape) << false << russian;
      QTest::newRow(qPrintable(QStringLiteral("closing answers No%1").arg(qt)))
          << 0 << false << russian;
    }
  }

  void ConfirmBox() {
    QFETCH(int, key);
    QFETCH(bool, answer);
    QFETCH(bool, russianQt);
    const TQtInRussian qt(russianQt);
    QString title, text;
    QStringList buttons;
    QString defaultText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModalShown([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = ButtonTexts(box);
      defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
      if (key == 0) {
        box->close();
      } else {
        QTest::keyClick(box, Qt::Key(key));
      }
    });
    TQtDialogs dialogs;
    QCOMPARE(dialogs.Confirm(QStringLiteral("Загрузить?")), answer);
    QCOMPARE(title, QStringLiteral("Confirm"));
    QCOMPARE(text, QStringLiteral("Загрузить?"));
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(buttons, QStringList({"&No", "&Yes"}));
    QCOMPARE(defaultText, QStringLiteral("&Yes"));
  }

  void ErrorBoxes_data() {
    QTest::addColumn<bool>("russianQt");
    QTest::newRow("plain") << false;
    QTest::newRow("Qt in Russian") << true;
  }

  void ErrorBoxes() {
    QFETCH(bool, russianQt);
    const TQtInRussian qt(russianQt);
    struct TSeen {
      QString Title, Text, Detail;
      QMessageBox::Icon Icon = QMessageBox::NoIcon;
      QStringList Buttons;
    };
    TSeen seen[2];
    int shown = 0;
    const auto look = [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      seen[shown++] = {box->windowTitle(), box->text(), box->informativeText(), box->icon(),
                       ButtonTexts(box)};
      QTest::keyClick(box, Qt::Key_Return);
    };
    TQtDialogs dialogs;
    WhenModalShown(look);
    dialogs.ShowError(QStringLiteral("Ошибка чтения из файла!"),
                      QStringLiteral("/x/a.dat: cannot open: Permission denied."));
    WhenModalShown(look);
    dialogs.ShowGeneralError(QStringLiteral("Read beyond end of file."));
    QCOMPARE(shown, 2);
    QCOMPARE(seen[0].Title, QStringLiteral("Error"));
    QCOMPARE(seen[0].Text, QStringLiteral("Ошибка чтения из файла!"));
    // The file and the reason in view under the box's text.
    QCOMPARE(seen[0].Detail, QStringLiteral("/x/a.dat: cannot open: Permission denied."));
    QCOMPARE(seen[1].Detail, QString());
    QCOMPARE(seen[0].Icon, QMessageBox::Critical);
    QCOMPARE(seen[0].Buttons, QStringList({"OK"}));
    QCOMPARE(seen[1].Title, QStringLiteral("qt_dialogs_test"));
    QCOMPARE(seen[1].Text, QStringLiteral("Read beyond end of file."));
    QCOMPARE(seen[1].Icon, QMessageBox::Critical);
    QCOMPARE(seen[1].Buttons, QStringList({"OK"}));
  }

  void CountBox_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("returned");
    QTest::newRow("typing replaces the selected text, OK") << "12" << int(Qt::Key_Return) << "12";
    QTest::newRow("Cancel hands back the initial text") << "12" << int(Qt::Key_Escape) << "4";
    QTest::newRow("no more than 255 characters")
        << QString(300, QLatin1Char('7')) << int(Qt::Key_Return) << QString(255, '7');
  }

  // Qt's translation for the system's language reaches its own dialogs.
  void QtTranslationForTheLanguage() {
    const QString english = QStringLiteral("Look in:");
    {
      const TQtInRussian qt(true);
      const QString russian = QCoreApplication::translate("QFileDialog", "Look in:");
      QVERIFY2(russian != english, qPrintable(russian));
      QCOMPARE(TNameOnlyIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Папка"));
    }
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), english);
    QVERIFY(InstallQtTranslations(*QCoreApplication::instance(), QLocale::c()) == nullptr);
  }

  // The window's language is Russian whatever the system's: numbers and Qt's own texts.
  void RussianWhateverTheSystem() {
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    QTranslator* translator = UseRussian(*QCoreApplication::instance());
    const QString grouped = QLocale().toString(1285);
    const QString half = LengthText(3.5);
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    const bool translated = translator != nullptr;
    if (translated) QCoreApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(saved);
    QCOMPARE(grouped, QStringLiteral("1\u00A0285"));
    QCOMPARE(half, QStringLiteral("3,5"));
    QVERIFY2(translated, "no Russian translation of Qt (qt6-translations-l10n)");
    QVERIFY2(lookIn != QStringLiteral("Look in:"), qPrintable(lookIn));
  }

  // The file dialogs list files by kind and name only: they never read a file to guess its
  // type (Qt's default did, and hung for good on /proc/kmsg as root).
  void FileDialogsNeverReadContents() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("picture"));
    QFile file(png);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    file.close();
    // Qt's default provider reads the file to name its type; ours names it from the name.
    QVERIFY(QFileIconProvider().type(QFileInfo(png)).contains(QStringLiteral("PNG")));
    const TNameOnlyIconProvider provider;
    QCOMPARE(provider.type(QFileInfo(png)), QStringLiteral("File"));
    QCOMPARE(provider.type(QFileInfo(png + ".dat")), QStringLiteral("dat File"));
    QCOMPARE(provider.type(QFileInfo(dir.path())), QStringLiteral("Folder"));
    QVERIFY(!provider.icon(QFileInfo(png)).isNull());

    TQtDialogs dialogs;
    for (const bool save : {false, true}) {
      bool checked = false;
      WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        QVERIFY(dynamic_cast<const TNameOnlyIconProvider*>(dialog->iconProvider()));
        QVERIFY(dialog->testOption(QFileDialog::DontUseCustomDirectoryIcons));
        checked = true;
        dialog->reject();
      });
      const TFileDialogState state{dir.path(), QString()};
      QCOMPARE(save ? dialogs.SaveFileName(state) : dialogs.OpenFileName(state), std::nullopt);
      QVERIFY(checked);
    }
  }

  void CountBox() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, returned);
    QString title, prompt, selected;
    int width = 0;
    WhenModalShown([&](QWidget* modal) {
      auto* box = qobject_cast<TInputBox*>(modal);
      QVERIFY(box);
      title = box->windowTitle();
      width = box->width();
      prompt = box->findChild<QLabel*>()->text();
      selected = box->Edit()->selectedText();
      QTest::keyClicks(box->Edit(), typed);
      QTest::keyClick(box->Edit(), Qt::Key(key));
    });
    TQtDialogs dialogs;
    QCOMPARE(dialogs.AskCount(QStringLiteral("4")), returned);
    QCOMPARE(title, QStringLiteral("Ввод числа элементов"));
    // Wide enough for the whole title beside the title bar's buttons.
    QVERIFY2(width >= TitleWidth(title), qPrintable(QString::number(width)));
    QCOMPARE(prompt, QStringLiteral("Число элементов:"));
    QCOMPARE(selected, QStringLiteral("4"));
  }
};

}  // namespace tolvane

QTEST_MAIN(tolvane::QtDialogsTest)
#include "qt_dialogs_test.moc"
