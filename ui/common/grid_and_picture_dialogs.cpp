#include "common/grid_and_picture_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "common/grid_positions_dialog.h"

namespace tolvane {

std::optional<QString> TQtGridAndPictureDialogs::SavePictureName(const TFileDialogState& state) {
  QFileDialog dialog(Parent_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setNameFilters({QStringLiteral("PNG (*.png)"), QStringLiteral("SVG (*.svg)")});
  dialog.setDefaultSuffix(QStringLiteral("png"));
  const QFileInfo initial(state.InitialDir);
  if (!state.InitialDir.isEmpty() && initial.isDir()) dialog.setDirectory(state.InitialDir);
  if (!state.FileName.isEmpty()) dialog.selectFile(state.FileName);
  // The chosen filter gives a name without a suffix its suffix.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    dialog.setDefaultSuffix(f.startsWith(QStringLiteral("SVG")) ? QStringLiteral("svg")
                                                                : QStringLiteral("png"));
  });
  dialog.setSizeGripEnabled(true);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

namespace {

void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent) {
  QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

}  // namespace

void TQtGridAndPictureDialogs::ShowError(const QString& text) {
  ShowBox(QMessageBox::Critical, QStringLiteral("Error"), text, Parent_);
}

void TQtGridAndPictureDialogs::ShowNote(const QString& text) {
  ShowBox(QMessageBox::Information, QStringLiteral("Information"), text, Parent_);
}

std::optional<TGridPositions> TQtGridAndPictureDialogs::AskGridPositions(
    const TGridPositions& proposed) {
  TGridPositionsDialog dialog(proposed, Parent_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Value();
}

}  // namespace tolvane
