// The application object: an exception that escapes an event handler reaches the general
// error report and the program carries on.
#pragma once

#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include "common/dialogs.h"

namespace tolvane {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  // dialogs shows the general error report and must outlive the application object.
  TApplication(int& argc, char** argv, TDialogs& dialogs);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  TDialogs& Dialogs_;
};

// Loads Qt's own translations (qtbase_<language>) for locale from Qt's translations folder, so
// that the file dialogs speak the user's language. The window's message boxes set their titles
// and buttons themselves and stay as they are. Returns the installed translator (owned by app),
// or nullptr when there is none for the language.
QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale);

}  // namespace tolvane
