// The application object. Commands catch what escapes them (common/guarded_command.h); an
// exception that still reaches the event loop is a bug nothing handled: it is reported as an
// internal error and the window carries on, so that the user can still save the grids; with no
// way to report it, the program ends with an internal error.
#pragma once

#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <exception>
#include <functional>

namespace tolvane {

// The window program's exit status after an internal error: EX_SOFTWARE of sysexits.h, apart
// from the statuses of ordinary ends.
inline constexpr int InternalErrorStatus = 70;

// Writes "tolvane: internal error: " and the exception's message (or "unknown exception";
// "terminated" without one) to standard error and ends the process with InternalErrorStatus
// at once: no more of the program's code runs in a state it did not foresee.
[[noreturn]] void EndWithInternalError(const std::exception_ptr& error) noexcept;

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Where an exception escaping an event handler is reported ("Internal error: " and its
  // message); without it, such an exception ends the program by EndWithInternalError.
  void SetInternalErrorReport(std::function<void(const QString&)> report) {
    Report_ = std::move(report);
  }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  std::function<void(const QString&)> Report_;
};

// Loads Qt's own translations (qtbase_<language>) for locale from Qt's translations folder, so
// that the file dialogs speak the user's language. The window's message boxes set their titles
// and buttons themselves and stay as they are. Returns the installed translator (owned by app),
// or nullptr when there is none for the language.
QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale);

// The window's language whatever the system's: Russian numbers (decimal comma, groups split by
// a no-break space) as the default locale, and Qt's own texts in Russian where its translation
// is installed. Returns the translator, as InstallQtTranslations.
QTranslator* UseRussian(QCoreApplication& app);

}  // namespace tolvane
