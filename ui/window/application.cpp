#include "window/application.h"

#include <QLibraryInfo>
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

QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace tolvane
