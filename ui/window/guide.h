// «Справка» → «Руководство»: the user's guide, an HTML page installed beside the program's data
// (share/tolvane/guide/ under the prefix; the build tree keeps the same layout beside its bin/).
#pragma once

#include <QString>

#include "common/dialogs.h"

namespace tolvane {

// The guide's file for the program in applicationDir: applicationDir/../share/tolvane/guide/
// guide-ru.html, cleaned.
QString GuidePath(const QString& applicationDir);

// Opens the guide at path in the desktop's browser; an error box names the file when it is
// missing or no program took it.
void OpenGuide(TDialogs& dialogs, const QString& path);

}  // namespace tolvane
