// The window program's last resort: an exception that escapes an event handler ends the
// program with an internal error on standard error and status 70. Each case runs a real
// application object in a child process.
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "window/application.h"

namespace tolvane {
using THandler = std::function<void()>;
}  // namespace tolvane
Q_DECLARE_METATYPE(tolvane::THandler)

namespace tolvane {

namespace {

struct TEnd {
  int Status = -1;  // the exit status, or -1 when the child did not exit normally
  QString Error;    // what it wrote to standard error
};

// The child's status when an exception got past the application object.
constexpr int kEscaped = 99;

// Runs an application in a child that calls handler from its event loop, then quits. With
// report, an internal error goes to standard error through the application's report.
TEnd RunInChild(const THandler& handler, bool report = false) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    // The test framework's crash handlers would hold a child that aborts: a crash ends it.
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE})
      std::signal(signal, SIG_DFL);
    ::close(fds[0]);
    ::dup2(fds[1], STDERR_FILENO);
    int argc = 1;
    char name[] = "tolvane";
    char* argv[] = {name, nullptr};
    TApplication app(argc, argv);
    if (report) {
      app.SetInternalErrorReport(
          [](const QString& text) { std::fprintf(stderr, "reported: %s\n", qPrintable(text)); });
    }
    QTimer::singleShot(0, &app, [&] { handler(); });
    // Its own event, so that the loop ends after a handler that threw and was reported.
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    try {
      ::_exit(app.exec());
    } catch (...) {
      ::_exit(kEscaped);  // never back into the test framework from the child
    }
  }
  ::close(fds[1]);
  std::string error;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
    error.append(buffer, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromStdString(error)};
}

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void EscapingExceptionIsAnInternalError_data() {
    QTest::addColumn<THandler>("handler");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing thrown") << THandler([] {}) << 0 << QString();
    QTest::newRow("std::exception")
        << THandler([] { throw std::logic_error("grid of 0 positions"); }) << InternalErrorStatus
        << "tolvane: internal error: grid of 0 positions\n";
    QTest::newRow("anything else") << THandler([] { throw 42; }) << InternalErrorStatus
                                   << "tolvane: internal error: unknown exception\n";
  }

  void EscapingExceptionIsAnInternalError() {
    QFETCH(THandler, handler);
    QFETCH(int, status);
    QFETCH(QString, error);
    const TEnd end = RunInChild(handler);
    QCOMPARE(end.Status, status);
    // Qt may add notes of its own (the platform plugin); the report is the last line.
    QVERIFY2(end.Error.endsWith(error), qPrintable(end.Error));
  }

  // In the window the report is set: the bug is shown and the event loop goes on, so nothing
  // the user has not saved is lost.
  void WithAReportTheProgramCarriesOn() {
    const TEnd thrown = RunInChild([] { throw std::logic_error("grid of 0 positions"); }, true);
    QCOMPARE(thrown.Status, 0);
    QVERIFY2(thrown.Error.endsWith("reported: Internal error: grid of 0 positions.\n"),
             qPrintable(thrown.Error));
    const TEnd other = RunInChild([] { throw 42; }, true);
    QCOMPARE(other.Status, 0);
    QVERIFY2(other.Error.endsWith("reported: Internal error: unknown exception.\n"),
             qPrintable(other.Error));
  }
};

}  // namespace tolvane

QTEST_APPLESS_MAIN(tolvane::ApplicationTest)
#include "application_test.moc"
