#include "window/about_box.h"

namespace tolvane {

QString ProgramVersion() { return QStringLiteral(TOLVANE_VERSION); }

QString AboutText() {
  return QStringLiteral(
             "TOLVANE %1\n\n"
             "Размещение элементов по позициям: по матрице связей C и матрице "
             "расстояний D программа ищет размещение с наименьшей суммарной длиной "
             "связей L.\n\n"
             "Лицензия MIT.")
      .arg(ProgramVersion());
}

}  // namespace tolvane
