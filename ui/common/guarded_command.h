// The window's one catch-all. Failures the program expects come back as results and each
// command shows its own message for them; an exception that escapes a command is a bug in the
// program. It ends that command and reaches the general error report, and the program carries
// on with what it had.
#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "common/dialogs.h"

namespace tolvane {

// The general error report's text for error: the exception's own message with a full stop,
// or "Internal error: unknown exception." where it carries none.
QString ExceptionReportText(const std::exception_ptr& error);

// Runs command. An exception escaping it is shown in dialogs' general error report as
// ExceptionReportText gives it. Returns true when command ran to its end.
bool RunGuarded(TDialogs& dialogs, const std::function<void()>& command);

}  // namespace tolvane
