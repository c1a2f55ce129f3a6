// Faults on disk as the window meets them: the chosen file vanishes, shrinks or becomes a
// folder between the open dialog and the load; a save runs past the file-size limit; names
// with spaces and Cyrillic letters. Each shows its message and leaves the grids and the earlier
// file as they were.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "data_file_bytes.h"
#include "io/atomic_file.h"
#include "scripted_dialogs.h"
#include "window/main_window.h"

namespace tolvane {

using test::TFileAnswer;
using test::TScriptedDialogs;

namespace {

const QString kOpenFailed = QStringLiteral("Ошибка чтения из файла!");
const QString kEntryUnreadable = QStringLiteral("Ошибка чтения файла. Операция прервана.");
const QString kCreateFailed = QStringLiteral("Ошибка записи в файл!");

// Scripted boxes that also change the chosen file right after the open dialog has closed.
class TChangingDialogs : public TScriptedDialogs {
 public:
  std::optional<QString> OpenFileName(const TFileDialogState& state) override {
    std::optional<QString> chosen = TScriptedDialogs::OpenFileName(state);
    if (chosen && AfterChoice) AfterChoice(*chosen);
    return chosen;
  }
  std::function<void(const QString&)> AfterChoice;
};

// A data file for n elements with entries k = 1, 2, 3, ... in file order.
QByteArray DataFile(int n) {
  QByteArray bytes = Words({n + 1});
  for (int k = 1; k <= 2 * n * n; ++k) bytes += Words({k});
  return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TWindow {
  TChangingDialogs Dialogs;
  TFormTolvane Form{Dialogs};
  TWindow() {
    Form.show();
    // Something to lose: typed entries that a failed load must leave alone.
    for (int k = 1; k <= 4; ++k) {
      Form.SGC->SetCell(k, k, QStringLiteral("%1").arg(10 * k));
      Form.SGD->SetCell(k, 1, QStringLiteral("текст %1").arg(k));
    }
  }
  // The element count and every entry cell of both matrix grids.
  QStringList State() {
    QStringList state{QString::number(Form.Problem().ElementCount())};
    for (const TStringGrid* grid : {Form.SGC, Form.SGD}) {
      for (int row = 1; row < MaxGridLines; ++row) {
        for (int col = 1; col < MaxGridLines; ++col) state << grid->Cell(col, row);
      }
    }
    return state;
  }
};

}  // namespace

class WindowDiskFaultsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir_->isValid());
  }

  void FileChangesAfterTheOpenDialog_data() {
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QStringList>("boxes");
    const QString chosen = QStringLiteral("Open: ");
    QTest::newRow("vanishes") << QByteArray("remove")
                              << QStringList{chosen, "Error: " + kOpenFailed};
    QTest::newRow("becomes a folder")
        << QByteArray("folder") << QStringList{chosen, "Error: " + kOpenFailed};
    QTest::newRow("shrinks to its count")
        << QByteArray("count") << QStringList{chosen, "Error: " + kEntryUnreadable};
    QTest::newRow("shrinks by one byte")
        << QByteArray("chop") << QStringList{chosen, "Error: " + kEntryUnreadable};
    QTest::newRow("shrinks to one byte")
        << QByteArray("byte")
        << QStringList{chosen, QStringLiteral("General: Read beyond end of file.")};
    QTest::newRow("becomes empty")
        << QByteArray("empty")
        << QStringList{chosen, QStringLiteral("General: Read beyond end of file.")};
  }

  void FileChangesAfterTheOpenDialog() {
    QFETCH(QByteArray, change);
    QFETCH(QStringList, boxes);
    TWindow w;
    const QString path = Dir_->filePath(QStringLiteral("выбранный файл.dat"));
    WriteFile(path, DataFile(4));
    w.Dialogs.AfterChoice = [&](const QString& chosen) {
      if (change == "remove") QVERIFY(QFile::remove(chosen));
      if (change == "folder") QVERIFY(QFile::remove(chosen) && QDir().mkdir(chosen));
      if (change == "count") WriteFile(chosen, Words({5}));
      if (change == "chop") WriteFile(chosen, DataFile(4).chopped(1));
      if (change == "byte") WriteFile(chosen, QByteArray(1, '\x05'));
      if (change == "empty") WriteFile(chosen, {});
    };
    const QStringList before = w.State();
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileOpen->trigger();
    QCOMPARE(w.Dialogs.Log, boxes);
    QCOMPARE(w.State(), before);
  }

  // Saved under a name with spaces and Cyrillic letters in such a folder, and opened back.
  void CyrillicNamesSaveAndOpenBack() {
    TWindow w;
    const QString folder = Dir_->filePath(QStringLiteral("Мои задачи"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/Размещение схемы №1.dat");
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileSave->trigger();
    QCOMPARE(w.Dialogs.Log, QStringList{"Save: DataFile.dat"});
    QByteArray expected = Words({5});
    for (int i = 1; i <= 4; ++i) {
      for (int j = 1; j <= 4; ++j) expected += Words({i == j ? 10 * i : 0});
    }
    expected += Words({0, 0, 0, 0}).repeated(4);  // "текст" reads as 0
    QCOMPARE(ReadFile(path), expected);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Размещение схемы №1.dat"});

    TWindow other;
    other.Dialogs.Script(TFileAnswer{path});
    other.Form.FileOpen->trigger();
    QCOMPARE(other.Dialogs.Log, QStringList{"Open: "});
    QCOMPARE(other.Form.SGC->Cell(3, 3), QStringLiteral("30"));
    QCOMPARE(other.Form.SGD->Cell(2, 1), QStringLiteral("0"));

    // A read-only file of such a name is not replaced.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    w.Form.SGC->SetCell(1, 1, QStringLiteral("999"));
    w.Dialogs.Script(TFileAnswer{path});
    w.Form.FileSave->trigger();
    QCOMPARE(w.Dialogs.Log.last(), "Error: " + kCreateFailed);
    QCOMPARE(ReadFile(path), expected);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Размещение схемы №1.dat"});
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  }

  // The save runs in a child process whose file-size limit is too small for 50 elements and
  // which ignores the system's signal as the program does from its start: the general error
  // report says "Disk full." and the earlier file stays.
  void SavePastFileSizeLimitReportsDiskFull() {
    TWindow w;
    const QString path = Dir_->filePath(QStringLiteral("old data.dat"));
    WriteFile(path, DataFile(4));
    w.Dialogs.Script(QStringLiteral("50"));
    w.Form.CountElem->trigger();
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      ::close(fds[0]);
      const rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      IgnoreFileSizeLimitSignal();
      w.Dialogs.Script(TFileAnswer{path});
      w.Form.FileSave->trigger();
      const QByteArray log = w.Dialogs.Log.join(QLatin1Char('|')).toUtf8();
      const bool written = ::write(fds[1], log.constData(), static_cast<std::size_t>(log.size())) ==
                           static_cast<ssize_t>(log.size());
      ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[1024];
    ssize_t got = 0;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(QString::fromUtf8(report),
             QStringLiteral("Count: 4|Save: DataFile.dat|General: Disk full."));
    QCOMPARE(ReadFile(path), DataFile(4));
    QCOMPARE(QDir(Dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old data.dat"});
  }

 private:
  std::unique_ptr<QTemporaryDir> Dir_;
};

}  // namespace tolvane

QTEST_MAIN(tolvane::WindowDiskFaultsTest)
#include "window_disk_faults_test.moc"
