// TOLVANE: the window program. No options of its own.
#include <QIcon>

#include "application.h"
#include "qt_dialogs.h"
#include "unit_tolvane.h"

int main(int argc, char** argv) {
  tolvane::TQtDialogs dialogs;
  tolvane::TApplication app(argc, argv, dialogs);
  app.setWindowIcon(QIcon(QStringLiteral(":/tolvane/tolvane.png")));
  tolvane::TFormTolvane form(dialogs);
  form.show();
  return app.exec();
}
