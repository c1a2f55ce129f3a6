#include "common/qt_dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvane {

QString ApplicationTitle(const QString& executablePath) {
  QString name = QFileInfo(executablePath).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

QString WithFullStop(const QString& message) {
  if (message.isEmpty() || message.back() <= QLatin1Char('.')) return message;
  return message + QLatin1Char('.');
}

namespace {

void ShowErrorBox(const QString& title, const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::NoButton);
  // In view at once: the user needs the file and the reason, not a button to find them.
  if (!detail.isEmpty()) box.setInformativeText(detail);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

// Starts a dialog in state's folder with state's name proposed. A folder path that names a
// file is not a folder: the dialog then opens where it likes. Nothing in the dialog reads a
// file's contents to list it.
void Prepare(QFileDialog& dialog, const TFileDialogState& state,
             QAbstractFileIconProvider& iconProvider) {
  dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
  dialog.setIconProvider(&iconProvider);
  dialog.setNameFilter(QStringLiteral("*.dat"));
  dialog.setDefaultSuffix(QStringLiteral("dat"));
  const QFileInfo initial(state.InitialDir);
  if (!state.InitialDir.isEmpty() && initial.isDir()) dialog.setDirectory(state.InitialDir);
  if (!state.FileName.isEmpty()) dialog.selectFile(state.FileName);
  dialog.setSizeGripEnabled(true);
}

std::optional<QString> Run(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

}  // namespace

int TitleWidth(const QString& title) {
  QFont font = QApplication::font();
  font.setBold(true);
  // The window system's icon and its three buttons, with some room between.
  constexpr int kDecorations = 4 * 32;
  return QFontMetrics(font).horizontalAdvance(title) + kDecorations;
}

void KeepTitleWhole(QWidget& dialog) {
  dialog.setMinimumWidth(std::max(dialog.minimumWidth(), TitleWidth(dialog.windowTitle())));
}

QIcon TNameOnlyIconProvider::icon(const QFileInfo& info) const {
  if (info.isRoot()) return icon(QAbstractFileIconProvider::Drive);
  return icon(info.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
}

QString TNameOnlyIconProvider::type(const QFileInfo& info) const {
  // Qt's own words, in the language of its loaded translation (which has them under the file
  // dialog's name).
  const char* context = "QFileDialog";
  if (info.isRoot()) return QCoreApplication::translate(context, "Drive");
  if (info.isDir()) return QCoreApplication::translate(context, "Folder");
  if (info.suffix().isEmpty()) return QCoreApplication::translate(context, "File");
  return QCoreApplication::translate(context, "%1 File").arg(info.suffix());
}

TInputBox::TInputBox(const QString& caption, const QString& prompt, const QString& text,
                     QWidget* parent)
    : QDialog(parent), Edit_(new QLineEdit(text, this)) {
  setWindowTitle(caption);
  auto* label = new QLabel(prompt, this);
  Edit_->setMaxLength(255);
  Edit_->selectAll();
  label->setBuddy(Edit_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(Edit_);
  layout->addWidget(buttons);
  Edit_->setFocus();
  KeepTitleWhole(*this);
}

void TQtDialogs::ShowError(const QString& text, const QString& detail) {
  ShowErrorBox(QStringLiteral("Error"), text, detail);
}

bool TQtDialogs::Confirm(const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::NoButton);
  QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

std::optional<QString> TQtDialogs::OpenFileName(const TFileDialogState& state) {
  QFileDialog dialog;
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A missing file is chosen like any other; the open command reports it.
  dialog.setFileMode(QFileDialog::AnyFile);
  Prepare(dialog, state, IconProvider_);
  // QAPLIB's problems are named *.dat too, but other names are common: a second entry shows
  // every file.
  dialog.setNameFilters({QStringLiteral("*.dat"), QStringLiteral("*")});
  return Run(dialog);
}

std::optional<QString> TQtDialogs::SaveFileName(const TFileDialogState& state) {
  QFileDialog dialog;
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  Prepare(dialog, state, IconProvider_);
  return Run(dialog);
}

QString TQtDialogs::AskCount(const QString& current) {
  TInputBox box(QStringLiteral("Ввод числа элементов"), QStringLiteral("Число элементов:"),
                current);
  if (box.exec() != QDialog::Accepted) return current;
  return box.Edit()->text();
}

namespace {

// Drops the input meant for any object outside one dialog.
class TInputOutside : public QObject {
 public:
  explicit TInputOutside(QDialog& dialog) : Dialog_(dialog) {}

  bool eventFilter(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::InputMethod:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        break;
      default:
        return false;
    }
    // A window's own events reach its widgets next, and are judged there.
    if (receiver->isWindowType() || Within(receiver)) return false;
    // A modal box (one the dialog opened) blocks the other windows itself.
    if (QApplication::activeModalWidget() != nullptr) return false;
    event->accept();  // and not passed on to the parents
    return true;
  }

 private:
  // True for the dialog and everything it owns, pop-up windows such as a combo box's list
  // included.
  bool Within(const QObject* object) const {
    for (; object != nullptr; object = object->parent()) {
      if (object == &Dialog_) return true;
    }
    return false;
  }

  QDialog& Dialog_;
};

}  // namespace

void RunKeepingOtherWindowsStill(QDialog& dialog) {
  dialog.setWindowModality(Qt::NonModal);
  TInputOutside filter(dialog);
  qApp->installEventFilter(&filter);
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.show();
  if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
  qApp->removeEventFilter(&filter);
}

void TQtDialogs::RunImproveDialog(QDialog& dialog) { RunKeepingOtherWindowsStill(dialog); }

void TQtDialogs::ShowGeneralError(const QString& message, const QString& detail) {
  ShowErrorBox(ApplicationTitle(QCoreApplication::applicationFilePath()), message, detail);
}

void TQtDialogs::About(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("О программе"), text, QMessageBox::NoButton);
  box.setIconPixmap(QApplication::windowIcon().pixmap(48, 48));
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

bool TQtDialogs::OpenDocument(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tolvane
