#include "window/guide.h"

#include <QDir>
#include <QFileInfo>

namespace tolvane {

QString GuidePath(const QString& applicationDir) {
  return QDir::cleanPath(applicationDir + QStringLiteral("/../share/tolvane/guide/guide-ru.html"));
}

void OpenGuide(TDialogs& dialogs, const QString& path) {
  const QString shown = QDir::toNativeSeparators(path);
  if (!QFileInfo(path).isFile()) {
    dialogs.ShowError(QStringLiteral("Руководство не найдено."),
                      shown + QStringLiteral(": файла нет."));
    return;
  }
  if (!dialogs.OpenDocument(path)) {
    dialogs.ShowError(
        QStringLiteral("Не удалось открыть руководство: нет программы для просмотра."), shown);
  }
}

}  // namespace tolvane
