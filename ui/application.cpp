#include "application.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <exception>

namespace tolvane {

TApplication::TApplication(int& argc, char** argv, TDialogs& dialogs)
    : QApplication(argc, argv), Dialogs_(dialogs) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    Dialogs_.ShowGeneralError(WithFullStop(QString::fromUtf8(e.what())));
  } catch (...) {
    Dialogs_.ShowGeneralError(WithFullStop(QStringLiteral("Unknown exception")));
  }
  return false;
}

bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace tolvane
