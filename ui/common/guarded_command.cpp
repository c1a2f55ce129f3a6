#include "common/guarded_command.h"

#include "problem/result.h"

namespace tolvane {

QString ExceptionReportText(const std::exception_ptr& error) {
  const char* what = ExceptionText(error);
  const QString message = what != nullptr ? WithFullStop(QString::fromUtf8(what)) : QString();
  return message.isEmpty() ? QStringLiteral("Internal error: unknown exception.") : message;
}

bool RunGuarded(TDialogs& dialogs, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (...) {
    dialogs.ShowGeneralError(ExceptionReportText(std::current_exception()));
    return false;
  }
}

}  // namespace tolvane
