#include "common/guarded_command.h"

namespace tolvane {

QString ExceptionReportText(const std::exception_ptr& error) {
  const QString none = QStringLiteral("Internal error: unknown exception.");
  if (!error) return none;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const QString message = WithFullStop(QString::fromUtf8(e.what()));
    return message.isEmpty() ? none : message;
  } catch (...) {
    return none;
  }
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
