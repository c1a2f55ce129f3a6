// The window's one catch-all: what escapes a command reaches the general error report once,
// with the exception's own message or, where it carries none, as an internal error.
#include <QTest>
#include <functional>
#include <stdexcept>

#include "common/guarded_command.h"
#include "scripted_dialogs.h"

namespace tolvane {
using TCommand = std::function<void()>;
}  // namespace tolvane
Q_DECLARE_METATYPE(tolvane::TCommand)

namespace tolvane {

class GuardedCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void EscapingExceptionIsReportedOnce_data() {
    QTest::addColumn<TCommand>("command");
    QTest::addColumn<bool>("ranToItsEnd");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("no exception") << TCommand([] {}) << true << QStringList();
    QTest::newRow("with a message")
        << TCommand([] { throw std::logic_error("a run is going already"); }) << false
        << QStringList{"General: a run is going already."};
    QTest::newRow("empty message") << TCommand([] { throw std::runtime_error(""); }) << false
                                   << QStringList{"General: Internal error: unknown exception."};
    QTest::newRow("not a std::exception") << TCommand([] { throw 42; }) << false
                                          << QStringList{
                                                 "General: Internal error: unknown "
                                                 "exception."};
  }

  void EscapingExceptionIsReportedOnce() {
    QFETCH(TCommand, command);
    QFETCH(bool, ranToItsEnd);
    QFETCH(QStringList, shown);
    test::TScriptedDialogs dialogs;
    QCOMPARE(RunGuarded(dialogs, command), ranToItsEnd);
    QCOMPARE(dialogs.Log, shown);
  }
};

}  // namespace tolvane

QTEST_APPLESS_MAIN(tolvane::GuardedCommandTest)
#include "guarded_command_test.moc"
