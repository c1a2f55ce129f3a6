// The application object: an exception that escapes an event handler reaches the general
// error report and the program carries on.
#pragma once

#include <QApplication>

#include "dialogs.h"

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

}  // namespace tolvane
