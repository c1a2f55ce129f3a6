#include "window/application.h"

#include "common/guarded_command.h"

#include <QLibraryInfo>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "problem/result.h"

namespace tolvane {

void EndWithInternalError(const std::exception_ptr& error) noexcept {
  const char* what = !error ? "terminated" : ExceptionText(error);
  std::fprintf(stderr, "tolvane: internal error: %s\n",
               what != nullptr ? what : "unknown exception");
  std::fflush(stderr);
  std::_Exit(InternalErrorStatus);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (!Report_) EndWithInternalError(std::current_exception());
    QString text = ExceptionReportText(std::current_exception());
    if (!text.startsWith(QStringLiteral("Internal error"))) text.prepend("Internal error: ");
    Report_(text);
    return false;
  }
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

QTranslator* UseRussian(QCoreApplication& app) {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  QLocale::setDefault(russian);
  return InstallQtTranslations(app, russian);
}

}  // namespace tolvane
