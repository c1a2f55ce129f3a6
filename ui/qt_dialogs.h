// The Qt dialogs and boxes behind TDialogs.
#pragma once

#include <QDialog>

#include "dialogs.h"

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

class TQtDialogs : public TDialogs {
 public:
  void ShowError(const QString& text) override;
  bool Confirm(const QString& text) override;
  std::optional<QString> OpenFileName(const TFileDialogState& state) override;
  std::optional<QString> SaveFileName(const TFileDialogState& state) override;
  QString AskCount(const QString& current) override;
  void ShowGeneralError(const QString& message) override;
  void About(const QString& text) override;
};

}  // namespace tolvane
