// The window's way to its file dialogs, message boxes and input box. The program uses the Qt
// dialogs of TQtDialogs; tests hand the window scripted answers instead.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

namespace tolvane {

// What a file dialog is handed each time it runs: the folder to start in (a path naming a file
// leaves the folder to the dialog) and the file name to propose (empty: none).
struct TFileDialogState {
  QString InitialDir;
  QString FileName;
};

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // Error box: title "Error", error icon, button "OK"; detail (which file, and what the system
  // said), when given, under the text.
  virtual void ShowError(const QString& text, const QString& detail = {}) = 0;
  // Confirmation box: title "Confirm", question icon, "&Yes" (default) and "&No"; true on Yes
  // only (Escape and the close button answer No).
  virtual bool Confirm(const QString& text) = 0;
  // The open dialog; nothing when cancelled. The chosen file need not exist.
  virtual std::optional<QString> OpenFileName(const TFileDialogState& state) = 0;
  // The save dialog, which asks before replacing an existing file; nothing when cancelled.
  virtual std::optional<QString> SaveFileName(const TFileDialogState& state) = 0;
  // The element-count input box with current as its text; the edited text on OK, current on
  // Cancel.
  virtual QString AskCount(const QString& current) = 0;
  // The improve dialog, set up by the window: runs it modally until it closes.
  virtual void RunImproveDialog(QDialog& dialog) = 0;
  // The application's general error report: an error box titled with the application's title,
  // showing message as given, and detail under it when given.
  virtual void ShowGeneralError(const QString& message, const QString& detail = {}) = 0;
  // The box «О программе»: the program's icon, text as given, "OK".
  virtual void About(const QString& text) = 0;
  // Opens the local file at path in the desktop's program for its kind (the guide in the web
  // browser) and returns at once; false when no program took it.
  virtual bool OpenDocument(const QString& path) = 0;
};

// The application's title: the executable's file name without its folder and up to its first
// ".", its first letter unchanged and the rest in lower case ("C:/x/TOLVANE.EXE" -> "Tolvane").
QString ApplicationTitle(const QString& executablePath);

// message with a full stop added, unless it is empty or its last character is "." or one
// that sorts before it (such as "!" or ")").
QString WithFullStop(const QString& message);

}  // namespace tolvane
