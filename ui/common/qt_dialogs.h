// The Qt dialogs and boxes behind TDialogs.
#pragma once

#include <QDialog>
#include <QFileIconProvider>

#include "common/dialogs.h"

class QLineEdit;

namespace tolvane {

// The element-count input box: caption, prompt above a one-line edit of at most 255
// characters whose text starts selected, "OK" (Enter) and "Cancel" (Escape, close button).
class TInputBox : public QDialog {
  Q_OBJECT

 public:
  TInputBox(const QString& caption, const QString& prompt, const QString& text,
            QWidget* parent = nullptr);

  QLineEdit* Edit() const { return Edit_; }

 private:
  QLineEdit* Edit_;
};

// Icons and type names for the file dialogs from a file's kind and name alone. Qt's own
// provider guesses types from the contents, and reading a file such as /proc/kmsg as root never
// returns: the dialog froze for good.
class TNameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};

// Runs dialog until it closes, keeping every other window still as a modal dialog would (keys,
// mouse, wheel, context menus, drops and shortcuts meant for them are dropped), except that
// their close requests still arrive: Qt drops those for windows a modal dialog blocks, and
// closing the main window must end the run going in the dialog. The dialog's own pop-ups and
// modal boxes work as usual.
void RunKeepingOtherWindowsStill(QDialog& dialog);

// The width a window needs for its whole title in the title bar: the title in the window
// system's bold title font (taken as the application's font, bold), with room for the icon and
// the title bar's buttons.
int TitleWidth(const QString& title);
// Makes dialog at least TitleWidth of its title wide, so that the title is not cut.
void KeepTitleWhole(QWidget& dialog);

class TQtDialogs : public TDialogs {
 public:
  void ShowError(const QString& text, const QString& detail = {}) override;
  bool Confirm(const QString& text) override;
  std::optional<QString> OpenFileName(const TFileDialogState& state) override;
  std::optional<QString> SaveFileName(const TFileDialogState& state) override;
  QString AskCount(const QString& current) override;
  void RunImproveDialog(QDialog& dialog) override;
  void ShowGeneralError(const QString& message, const QString& detail = {}) override;
  void About(const QString& text) override;
  bool OpenDocument(const QString& path) override;

 private:
  TNameOnlyIconProvider IconProvider_;
};

}  // namespace tolvane
