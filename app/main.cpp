// TOLVANE: the window program. No options of its own.
#include <QIcon>
#include <QLocale>
#include <exception>

#include "common/qt_dialogs.h"
#include "io/atomic_file.h"
#include "window/application.h"
#include "window/main_window.h"

int main(int argc, char** argv) {
  // An exception nothing caught, on this thread or another, is a bug: an internal error.
  std::set_terminate([] { tolvane::EndWithInternalError(std::current_exception()); });
  try {
    // A save past the file-size limit then shows "Disk full." instead of killing the program.
    tolvane::IgnoreFileSizeLimitSignal();
    tolvane::TQtDialogs dialogs;
    tolvane::TApplication app(argc, argv);
    // A bug outside any command is reported and the window goes on: the grids can be saved.
    app.SetInternalErrorReport([&dialogs](const QString& text) { dialogs.ShowGeneralError(text); });
    // Russian throughout, whatever the system's language: numbers and Qt's own texts (the file
    // dialogs); the window's boxes keep their English titles and buttons.
    tolvane::UseRussian(app);
    app.setWindowIcon(QIcon(QStringLiteral(":/tolvane/tolvane.png")));
    tolvane::TFormTolvane form(dialogs);
    form.show();
    return app.exec();
  } catch (...) {
    tolvane::EndWithInternalError(std::current_exception());
  }
}
