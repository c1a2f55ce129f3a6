// UnitTolvane: the main window TFormTolvane with its grids, length fields, menu and handlers.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <functional>

#include "dialogs.h"
#include "grid_binding.h"
#include "labeled_edit.h"
#include "string_grid.h"
#include "work_matrices.h"

namespace tolvane {

class TFormTolvane : public QMainWindow {
  Q_OBJECT

 public:
  // Window placement and outer size, in pixels.
  static constexpr int InitialLeft = 319;
  static constexpr int InitialTop = 315;
  static constexpr int OuterWidth = 727;
  static constexpr int OuterHeight = 362;

  // dialogs must outlive the window.
  explicit TFormTolvane(TDialogs& dialogs, QWidget* parent = nullptr);

  // Handlers, one per menu item, and the first show.
  void FormShow();
  void FileOpenClick();
  void FileSaveClick();
  void FileExitClick();
  void DataClearClick();
  void CountElemClick();
  void DataCalculateClick();
  void HelpAboutClick();

  TProblem& Problem() { return Problem_; }
  const TFileDialogState& OpenDialog() const { return OpenDialog_; }
  const TFileDialogState& SaveDialog() const { return SaveDialog_; }

  // Controls, named as on the form.
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  TStringGrid* SGC;
  TStringGrid* SGD;
  TStringGrid* SGR;
  TLabeledEdit* EditL1;
  TLabeledEdit* EditL2;
  QMenu* NFile;
  QAction* FileOpen;
  QAction* FileSave;
  QAction* FileExit;
  QMenu* Data;
  QAction* DataClear;
  QAction* CountElem;
  QAction* DataCalculate;
  QMenu* Help;
  QAction* HelpAbout;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void CreateMenu();
  void ApplyOuterSize();
  void SetupAllGrids();
  // Runs one command to its end; anything it throws reaches the general error report.
  void RunCommand(const std::function<void()>& command);

  TDialogs& Dialogs_;
  TProblem Problem_;
  TFileDialogState OpenDialog_;
  TFileDialogState SaveDialog_;
  bool Shown_ = false;
};

}  // namespace tolvane
